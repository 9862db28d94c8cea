<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sk_SK" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="42400">
        <source>Application update wizard</source>
        <translation>Sprievodca aktualizáciou programu</translation>
    </message>
    <message id="42401">
        <source>Downloading files...</source>
        <translation>Sťahovanie súborov...</translation>
    </message>
    <message id="42402">
        <source>Upgrade completed!</source>
        <translation>Aktualizácia dokončená!</translation>
    </message>
    <message id="42403">
        <source>Current file</source>
        <translation>Aktuálny súbor</translation>
    </message>
    <message id="42404">
        <source>All files</source>
        <translation>Všetky súbory</translation>
    </message>
    <message id="42405">
        <source>Downloading file from</source>
        <translation>Sťahovanie súboru z</translation>
    </message>
    <message id="42406">
        <source>File size: %.1f Kb</source>
        <translation>Veľkosť súboru: %.1f kB</translation>
    </message>
    <message id="42407">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Prenosová rýchlosť: %.1f kB/s</translation>
    </message>
    <message id="42408">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Odhadovaný zostávajúci čas: %d:%.2d:%.2d</translation>
    </message>
    <message id="42409">
        <source>Downloading %d of %d</source>
        <translation>Sťahovanie %d z %d</translation>
    </message>
    <message id="42410">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Aktualizácia programu %s bola úspešne dokončená.

Stlačením tlačidla OK program reštartujete.</translation>
    </message>
    <message id="42411">
        <source>Enter password</source>
        <translation>Zadajte heslo</translation>
    </message>
    <message id="42412">
        <source>User Name</source>
        <translation>Meno používateľa</translation>
    </message>
    <message id="42413">
        <source>Password</source>
        <translation>Heslo</translation>
    </message>
    <message id="42414">
        <source>&amp;Yes</source>
        <translation>&amp;Áno</translation>
    </message>
    <message id="42415">
        <source>&amp;No</source>
        <translation>&amp;Nie</translation>
    </message>
    <message id="42416">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="42417">
        <source>&amp;Cancel</source>
        <translation>&amp;Zrušiť</translation>
    </message>
    <message id="42418">
        <source>&amp;Next &gt;</source>
        <translation>Ď&amp;alej &gt;</translation>
    </message>
    <message id="42419">
        <source>&amp;Later</source>
        <translation>&amp;Neskôr</translation>
    </message>
    <message id="42420">
        <source>Warning</source>
        <translation>Upozornenie</translation>
    </message>
    <message id="42421">
        <source>Error</source>
        <translation>Chyba</translation>
    </message>
    <message id="42422">
        <source>Preparing. . .</source>
        <translation>Príprava. . .</translation>
    </message>
    <message id="42423">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Bola vydaná novšia verzia programu %s.
%s
Chcete aktualizovať na najnovšiu verziu?</translation>
    </message>
    <message id="42424">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Novšia verzia sa nenašla. Už používate
najnovšiu verziu tohto programu.</translation>
    </message>
    <message id="42425">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Súbor s informáciami o aktualizácii sa na webe vývojára nenašiel.</translation>
    </message>
    <message id="42426">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Server %s je nedostupný.

Skontrolujte pripojenie k Internetu a
skúste aktualizáciu neskôr.</translation>
    </message>
    <message id="42427">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Aktualizácia nie je dokončená.
Chcete aktualizáciu prerušiť?</translation>
    </message>
    <message id="42428">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Súbor %s sa nenašiel alebo nie je prístupný.

Preskočiť tento súbor a pokračovať v aktualizácii?</translation>
    </message>
    <message id="42429">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Prístup k vzdialenému súboru &quot;%s&quot; je chránený heslom.

Zadajte meno používateľa a heslo (získané pri registrácii) a pokračujte v aktualizácii.</translation>
    </message>
    <message id="42430">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Spojenie so serverom bolo prerušené.

Obnovte spojenie a skúste
aktualizáciu neskôr.</translation>
    </message>
</context>
</TS>
