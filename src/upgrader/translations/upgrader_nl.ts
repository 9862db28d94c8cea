<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41400">
        <source>Application update wizard</source>
        <translation>Wizard voor programma-update</translation>
    </message>
    <message id="41401">
        <source>Downloading files...</source>
        <translation>Bestanden downloaden...</translation>
    </message>
    <message id="41402">
        <source>Upgrade completed!</source>
        <translation>Update voltooid!</translation>
    </message>
    <message id="41403">
        <source>Current file</source>
        <translation>Huidig bestand</translation>
    </message>
    <message id="41404">
        <source>All files</source>
        <translation>Alle bestanden</translation>
    </message>
    <message id="41405">
        <source>Downloading file from</source>
        <translation>Bestand downloaden van</translation>
    </message>
    <message id="41406">
        <source>File size: %.1f Kb</source>
        <translation>Bestandsgrootte: %.1f kB</translation>
    </message>
    <message id="41407">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Overdrachtssnelheid: %.1f kB/s</translation>
    </message>
    <message id="41408">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Geschatte resterende tijd: %d:%.2d:%.2d</translation>
    </message>
    <message id="41409">
        <source>Downloading %d of %d</source>
        <translation>Downloaden %d van %d</translation>
    </message>
    <message id="41410">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>De update van %s is voltooid.

Klik op OK om het programma opnieuw te starten.</translation>
    </message>
    <message id="41411">
        <source>Enter password</source>
        <translation>Wachtwoord invoeren</translation>
    </message>
    <message id="41412">
        <source>User Name</source>
        <translation>Gebruikersnaam</translation>
    </message>
    <message id="41413">
        <source>Password</source>
        <translation>Wachtwoord</translation>
    </message>
    <message id="41414">
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message id="41415">
        <source>&amp;No</source>
        <translation>&amp;Nee</translation>
    </message>
    <message id="41416">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41417">
        <source>&amp;Cancel</source>
        <translation>&amp;Annuleren</translation>
    </message>
    <message id="41418">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Volgende &gt;</translation>
    </message>
    <message id="41419">
        <source>&amp;Later</source>
        <translation>&amp;Later</translation>
    </message>
    <message id="41420">
        <source>Warning</source>
        <translation>Waarschuwing</translation>
    </message>
    <message id="41421">
        <source>Error</source>
        <translation>Fout</translation>
    </message>
    <message id="41422">
        <source>Preparing. . .</source>
        <translation>Voorbereiden. . .</translation>
    </message>
    <message id="41423">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Er is een nieuwe versie van %s uitgebracht.
%s
Wilt u bijwerken naar de nieuwste versie?</translation>
    </message>
    <message id="41424">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Geen nieuwere versie gevonden. U gebruikt
al de nieuwste versie van dit programma.</translation>
    </message>
    <message id="41425">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Het bestand met update-informatie is niet gevonden op de site van de ontwikkelaar.</translation>
    </message>
    <message id="41426">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Server %s is onbereikbaar.

Controleer uw internetverbinding en
probeer het later opnieuw.</translation>
    </message>
    <message id="41427">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>De update is niet voltooid.
Wilt u de update afbreken?</translation>
    </message>
    <message id="41428">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Bestand %s niet gevonden of niet toegankelijk.

Dit bestand overslaan en de update voortzetten?</translation>
    </message>
    <message id="41429">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Toegang tot het externe bestand &quot;%s&quot; is met een wachtwoord beveiligd.

Voer uw gebruikersnaam en wachtwoord in (ontvangen na registratie) om de update voort te zetten.</translation>
    </message>
    <message id="41430">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Verbinding met de server verbroken.

Herstel de verbinding en probeer
later opnieuw bij te werken.</translation>
    </message>
</context>
</TS>
