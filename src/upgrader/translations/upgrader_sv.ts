<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41500">
        <source>Application update wizard</source>
        <translation>Guide för programuppdatering</translation>
    </message>
    <message id="41501">
        <source>Downloading files...</source>
        <translation>Hämtar filer...</translation>
    </message>
    <message id="41502">
        <source>Upgrade completed!</source>
        <translation>Uppdateringen är klar!</translation>
    </message>
    <message id="41503">
        <source>Current file</source>
        <translation>Aktuell fil</translation>
    </message>
    <message id="41504">
        <source>All files</source>
        <translation>Alla filer</translation>
    </message>
    <message id="41505">
        <source>Downloading file from</source>
        <translation>Hämtar fil från</translation>
    </message>
    <message id="41506">
        <source>File size: %.1f Kb</source>
        <translation>Filstorlek: %.1f kB</translation>
    </message>
    <message id="41507">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Överföringshastighet: %.1f kB/s</translation>
    </message>
    <message id="41508">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Beräknad återstående tid: %d:%.2d:%.2d</translation>
    </message>
    <message id="41509">
        <source>Downloading %d of %d</source>
        <translation>Hämtar %d av %d</translation>
    </message>
    <message id="41510">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Uppdateringen av %s har slutförts.

Klicka på OK för att starta om programmet.</translation>
    </message>
    <message id="41511">
        <source>Enter password</source>
        <translation>Ange lösenord</translation>
    </message>
    <message id="41512">
        <source>User Name</source>
        <translation>Användarnamn</translation>
    </message>
    <message id="41513">
        <source>Password</source>
        <translation>Lösenord</translation>
    </message>
    <message id="41514">
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message id="41515">
        <source>&amp;No</source>
        <translation>&amp;Nej</translation>
    </message>
    <message id="41516">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41517">
        <source>&amp;Cancel</source>
        <translation>&amp;Avbryt</translation>
    </message>
    <message id="41518">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Nästa &gt;</translation>
    </message>
    <message id="41519">
        <source>&amp;Later</source>
        <translation>&amp;Senare</translation>
    </message>
    <message id="41520">
        <source>Warning</source>
        <translation>Varning</translation>
    </message>
    <message id="41521">
        <source>Error</source>
        <translation>Fel</translation>
    </message>
    <message id="41522">
        <source>Preparing. . .</source>
        <translation>Förbereder. . .</translation>
    </message>
    <message id="41523">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>En nyare version av %s har släppts.
%s
Vill du uppdatera till den senaste versionen?</translation>
    </message>
    <message id="41524">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Ingen nyare version hittades. Du använder
redan den senaste versionen av programmet.</translation>
    </message>
    <message id="41525">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Filen med uppdateringsinformation hittades inte på utvecklarens webbplats.</translation>
    </message>
    <message id="41526">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Servern %s går inte att nå.

Kontrollera din internetanslutning och
försök uppdatera igen senare.</translation>
    </message>
    <message id="41527">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Uppdateringen är inte klar.
Vill du avbryta uppdateringen?</translation>
    </message>
    <message id="41528">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Filen %s hittades inte eller är inte åtkomlig.

Hoppa över filen och fortsätta uppdateringen?</translation>
    </message>
    <message id="41529">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Åtkomst till fjärrfilen &quot;%s&quot; är lösenordsskyddad.

Ange ditt användarnamn och lösenord (som du fick vid registreringen) för att fortsätta uppdateringen.</translation>
    </message>
    <message id="41530">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Anslutningen till servern bröts.

Återställ anslutningen och försök
uppdatera igen senare.</translation>
    </message>
</context>
</TS>
