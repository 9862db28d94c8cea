<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="da_DK" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41450">
        <source>Application update wizard</source>
        <translation>Guide til programopdatering</translation>
    </message>
    <message id="41451">
        <source>Downloading files...</source>
        <translation>Henter filer...</translation>
    </message>
    <message id="41452">
        <source>Upgrade completed!</source>
        <translation>Opdatering fuldført!</translation>
    </message>
    <message id="41453">
        <source>Current file</source>
        <translation>Aktuel fil</translation>
    </message>
    <message id="41454">
        <source>All files</source>
        <translation>Alle filer</translation>
    </message>
    <message id="41455">
        <source>Downloading file from</source>
        <translation>Henter fil fra</translation>
    </message>
    <message id="41456">
        <source>File size: %.1f Kb</source>
        <translation>Filstørrelse: %.1f KB</translation>
    </message>
    <message id="41457">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Overførselshastighed: %.1f KB/s</translation>
    </message>
    <message id="41458">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Anslået resterende tid: %d:%.2d:%.2d</translation>
    </message>
    <message id="41459">
        <source>Downloading %d of %d</source>
        <translation>Henter %d af %d</translation>
    </message>
    <message id="41460">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Opdateringen af %s er fuldført.

Klik på OK for at genstarte programmet.</translation>
    </message>
    <message id="41461">
        <source>Enter password</source>
        <translation>Indtast adgangskode</translation>
    </message>
    <message id="41462">
        <source>User Name</source>
        <translation>Brugernavn</translation>
    </message>
    <message id="41463">
        <source>Password</source>
        <translation>Adgangskode</translation>
    </message>
    <message id="41464">
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message id="41465">
        <source>&amp;No</source>
        <translation>&amp;Nej</translation>
    </message>
    <message id="41466">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41467">
        <source>&amp;Cancel</source>
        <translation>&amp;Annuller</translation>
    </message>
    <message id="41468">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Næste &gt;</translation>
    </message>
    <message id="41469">
        <source>&amp;Later</source>
        <translation>&amp;Senere</translation>
    </message>
    <message id="41470">
        <source>Warning</source>
        <translation>Advarsel</translation>
    </message>
    <message id="41471">
        <source>Error</source>
        <translation>Fejl</translation>
    </message>
    <message id="41472">
        <source>Preparing. . .</source>
        <translation>Forbereder. . .</translation>
    </message>
    <message id="41473">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Der er udgivet en ny version af %s.
%s
Vil du opdatere til den nyeste version?</translation>
    </message>
    <message id="41474">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Der blev ikke fundet en nyere version. Du bruger
allerede den nyeste version af programmet.</translation>
    </message>
    <message id="41475">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Filen med opdateringsoplysninger blev ikke fundet på udviklerens websted.</translation>
    </message>
    <message id="41476">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Serveren %s kan ikke nås.

Kontroller din internetforbindelse og
prøv at opdatere igen senere.</translation>
    </message>
    <message id="41477">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Opdateringen er ikke fuldført.
Vil du afbryde opdateringen?</translation>
    </message>
    <message id="41478">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Filen %s blev ikke fundet eller er utilgængelig.

Spring filen over og fortsæt opdateringen?</translation>
    </message>
    <message id="41479">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Adgang til fjernfilen &quot;%s&quot; er beskyttet med adgangskode.

Indtast brugernavn og adgangskode (modtaget ved registrering) for at fortsætte opdateringen.</translation>
    </message>
    <message id="41480">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Forbindelsen til serveren blev afbrudt.

Genopret forbindelsen og prøv
at opdatere igen senere.</translation>
    </message>
</context>
</TS>
