<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nb_NO" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="42350">
        <source>Application update wizard</source>
        <translation>Veiviser for programoppdatering</translation>
    </message>
    <message id="42351">
        <source>Downloading files...</source>
        <translation>Laster ned filer...</translation>
    </message>
    <message id="42352">
        <source>Upgrade completed!</source>
        <translation>Oppdateringen er fullført!</translation>
    </message>
    <message id="42353">
        <source>Current file</source>
        <translation>Gjeldende fil</translation>
    </message>
    <message id="42354">
        <source>All files</source>
        <translation>Alle filer</translation>
    </message>
    <message id="42355">
        <source>Downloading file from</source>
        <translation>Laster ned fil fra</translation>
    </message>
    <message id="42356">
        <source>File size: %.1f Kb</source>
        <translation>Filstørrelse: %.1f KB</translation>
    </message>
    <message id="42357">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Overføringshastighet: %.1f KB/s</translation>
    </message>
    <message id="42358">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Beregnet gjenstående tid: %d:%.2d:%.2d</translation>
    </message>
    <message id="42359">
        <source>Downloading %d of %d</source>
        <translation>Laster ned %d av %d</translation>
    </message>
    <message id="42360">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Oppdateringen av %s er fullført.

Trykk OK for å starte programmet på nytt.</translation>
    </message>
    <message id="42361">
        <source>Enter password</source>
        <translation>Skriv inn passord</translation>
    </message>
    <message id="42362">
        <source>User Name</source>
        <translation>Brukernavn</translation>
    </message>
    <message id="42363">
        <source>Password</source>
        <translation>Passord</translation>
    </message>
    <message id="42364">
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message id="42365">
        <source>&amp;No</source>
        <translation>&amp;Nei</translation>
    </message>
    <message id="42366">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="42367">
        <source>&amp;Cancel</source>
        <translation>&amp;Avbryt</translation>
    </message>
    <message id="42368">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Neste &gt;</translation>
    </message>
    <message id="42369">
        <source>&amp;Later</source>
        <translation>&amp;Senere</translation>
    </message>
    <message id="42370">
        <source>Warning</source>
        <translation>Advarsel</translation>
    </message>
    <message id="42371">
        <source>Error</source>
        <translation>Feil</translation>
    </message>
    <message id="42372">
        <source>Preparing. . .</source>
        <translation>Forbereder. . .</translation>
    </message>
    <message id="42373">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>En nyere versjon av %s er utgitt.
%s
Vil du oppdatere til den nyeste versjonen?</translation>
    </message>
    <message id="42374">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Fant ingen nyere versjon. Du bruker
allerede den nyeste versjonen av programmet.</translation>
    </message>
    <message id="42375">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Filen med oppdateringsinformasjon ble ikke funnet på utviklerens nettsted.</translation>
    </message>
    <message id="42376">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Serveren %s kan ikke nås.

Kontroller internettilkoblingen og
prøv å oppdatere igjen senere.</translation>
    </message>
    <message id="42377">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Oppdateringen er ikke fullført.
Vil du avbryte oppdateringen?</translation>
    </message>
    <message id="42378">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Filen %s ble ikke funnet eller er utilgjengelig.

Hoppe over denne filen og fortsette oppdateringen?</translation>
    </message>
    <message id="42379">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Tilgang til den eksterne filen &quot;%s&quot; er passordbeskyttet.

Skriv inn brukernavn og passord (mottatt ved registrering) for å fortsette oppdateringen.</translation>
    </message>
    <message id="42380">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Forbindelsen med serveren ble brutt.

Gjenopprett forbindelsen og prøv
å oppdatere igjen senere.</translation>
    </message>
</context>
</TS>
