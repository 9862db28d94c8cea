<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41750">
        <source>Application update wizard</source>
        <translation>Průvodce aktualizací programu</translation>
    </message>
    <message id="41751">
        <source>Downloading files...</source>
        <translation>Stahování souborů...</translation>
    </message>
    <message id="41752">
        <source>Upgrade completed!</source>
        <translation>Aktualizace dokončena!</translation>
    </message>
    <message id="41753">
        <source>Current file</source>
        <translation>Aktuální soubor</translation>
    </message>
    <message id="41754">
        <source>All files</source>
        <translation>Všechny soubory</translation>
    </message>
    <message id="41755">
        <source>Downloading file from</source>
        <translation>Stahování souboru z</translation>
    </message>
    <message id="41756">
        <source>File size: %.1f Kb</source>
        <translation>Velikost souboru: %.1f kB</translation>
    </message>
    <message id="41757">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Přenosová rychlost: %.1f kB/s</translation>
    </message>
    <message id="41758">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Odhadovaný zbývající čas: %d:%.2d:%.2d</translation>
    </message>
    <message id="41759">
        <source>Downloading %d of %d</source>
        <translation>Stahování %d z %d</translation>
    </message>
    <message id="41760">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Aktualizace programu %s byla úspěšně dokončena.

Stisknutím tlačítka OK program restartujete.</translation>
    </message>
    <message id="41761">
        <source>Enter password</source>
        <translation>Zadejte heslo</translation>
    </message>
    <message id="41762">
        <source>User Name</source>
        <translation>Uživatelské jméno</translation>
    </message>
    <message id="41763">
        <source>Password</source>
        <translation>Heslo</translation>
    </message>
    <message id="41764">
        <source>&amp;Yes</source>
        <translation>&amp;Ano</translation>
    </message>
    <message id="41765">
        <source>&amp;No</source>
        <translation>&amp;Ne</translation>
    </message>
    <message id="41766">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41767">
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message id="41768">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Další &gt;</translation>
    </message>
    <message id="41769">
        <source>&amp;Later</source>
        <translation>&amp;Později</translation>
    </message>
    <message id="41770">
        <source>Warning</source>
        <translation>Upozornění</translation>
    </message>
    <message id="41771">
        <source>Error</source>
        <translation>Chyba</translation>
    </message>
    <message id="41772">
        <source>Preparing. . .</source>
        <translation>Příprava. . .</translation>
    </message>
    <message id="41773">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Byla vydána novější verze programu %s.
%s
Chcete aktualizovat na nejnovější verzi?</translation>
    </message>
    <message id="41774">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Novější verze nebyla nalezena. Již používáte
nejnovější verzi tohoto programu.</translation>
    </message>
    <message id="41775">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Soubor s informacemi o aktualizaci nebyl na webu vývojáře nalezen.</translation>
    </message>
    <message id="41776">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Server %s je nedostupný.

Zkontrolujte připojení k Internetu a
zkuste aktualizaci později.</translation>
    </message>
    <message id="41777">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Aktualizace není dokončena.
Chcete aktualizaci přerušit?</translation>
    </message>
    <message id="41778">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Soubor %s nebyl nalezen nebo není přístupný.

Přeskočit tento soubor a pokračovat v aktualizaci?</translation>
    </message>
    <message id="41779">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Přístup ke vzdálenému souboru &quot;%s&quot; je chráněn heslem.

Zadejte uživatelské jméno a heslo (získané při registraci) a pokračujte v aktualizaci.</translation>
    </message>
    <message id="41780">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Spojení se serverem bylo přerušeno.

Obnovte spojení a zkuste
aktualizaci později.</translation>
    </message>
</context>
</TS>
