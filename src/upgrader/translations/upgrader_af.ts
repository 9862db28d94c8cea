<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="af_ZA" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="42000">
        <source>Application update wizard</source>
        <translation>Programopdateringsassistent</translation>
    </message>
    <message id="42001">
        <source>Downloading files...</source>
        <translation>Lêers word afgelaai...</translation>
    </message>
    <message id="42002">
        <source>Upgrade completed!</source>
        <translation>Opdatering voltooi!</translation>
    </message>
    <message id="42003">
        <source>Current file</source>
        <translation>Huidige lêer</translation>
    </message>
    <message id="42004">
        <source>All files</source>
        <translation>Alle lêers</translation>
    </message>
    <message id="42005">
        <source>Downloading file from</source>
        <translation>Lêer word afgelaai vanaf</translation>
    </message>
    <message id="42006">
        <source>File size: %.1f Kb</source>
        <translation>Lêergrootte: %.1f KB</translation>
    </message>
    <message id="42007">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Oordragspoed: %.1f KB/s</translation>
    </message>
    <message id="42008">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Geskatte oorblywende tyd: %d:%.2d:%.2d</translation>
    </message>
    <message id="42009">
        <source>Downloading %d of %d</source>
        <translation>Laai %d van %d af</translation>
    </message>
    <message id="42010">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Die opdatering van %s is suksesvol voltooi.

Druk OK om die program te herbegin.</translation>
    </message>
    <message id="42011">
        <source>Enter password</source>
        <translation>Voer wagwoord in</translation>
    </message>
    <message id="42012">
        <source>User Name</source>
        <translation>Gebruikersnaam</translation>
    </message>
    <message id="42013">
        <source>Password</source>
        <translation>Wagwoord</translation>
    </message>
    <message id="42014">
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message id="42015">
        <source>&amp;No</source>
        <translation>&amp;Nee</translation>
    </message>
    <message id="42016">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="42017">
        <source>&amp;Cancel</source>
        <translation>&amp;Kanselleer</translation>
    </message>
    <message id="42018">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Volgende &gt;</translation>
    </message>
    <message id="42019">
        <source>&amp;Later</source>
        <translation>&amp;Later</translation>
    </message>
    <message id="42020">
        <source>Warning</source>
        <translation>Waarskuwing</translation>
    </message>
    <message id="42021">
        <source>Error</source>
        <translation>Fout</translation>
    </message>
    <message id="42022">
        <source>Preparing. . .</source>
        <translation>Berei voor. . .</translation>
    </message>
    <message id="42023">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>&#x27;n Nuwer weergawe van %s is vrygestel.
%s
Wil u na die nuutste weergawe opdateer?</translation>
    </message>
    <message id="42024">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Geen nuwer weergawe gevind nie. U gebruik
reeds die nuutste weergawe van hierdie program.</translation>
    </message>
    <message id="42025">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Die lêer met opdateringsinligting is nie op die ontwikkelaar se webwerf gevind nie.</translation>
    </message>
    <message id="42026">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Bediener %s is onbereikbaar.

Gaan u internetverbinding na en
probeer later weer opdateer.</translation>
    </message>
    <message id="42027">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Die opdatering is nie voltooi nie.
Wil u die opdatering staak?</translation>
    </message>
    <message id="42028">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Lêer %s is nie gevind nie of is ontoeganklik.

Hierdie lêer oorslaan en met die opdatering voortgaan?</translation>
    </message>
    <message id="42029">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Toegang tot die afgeleë lêer &quot;%s&quot; is met &#x27;n wagwoord beskerm.

Voer u gebruikersnaam en wagwoord in (ontvang ná registrasie) om met die opdatering voort te gaan.</translation>
    </message>
    <message id="42030">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Verbinding met die bediener is verloor.

Herstel die verbinding en probeer
later weer opdateer.</translation>
    </message>
</context>
</TS>
