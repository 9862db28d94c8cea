<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hu_HU" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41800">
        <source>Application update wizard</source>
        <translation>Programfrissítő varázsló</translation>
    </message>
    <message id="41801">
        <source>Downloading files...</source>
        <translation>Fájlok letöltése...</translation>
    </message>
    <message id="41802">
        <source>Upgrade completed!</source>
        <translation>A frissítés befejeződött!</translation>
    </message>
    <message id="41803">
        <source>Current file</source>
        <translation>Aktuális fájl</translation>
    </message>
    <message id="41804">
        <source>All files</source>
        <translation>Összes fájl</translation>
    </message>
    <message id="41805">
        <source>Downloading file from</source>
        <translation>Fájl letöltése innen:</translation>
    </message>
    <message id="41806">
        <source>File size: %.1f Kb</source>
        <translation>Fájlméret: %.1f KB</translation>
    </message>
    <message id="41807">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Átviteli sebesség: %.1f KB/s</translation>
    </message>
    <message id="41808">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Becsült hátralévő idő: %d:%.2d:%.2d</translation>
    </message>
    <message id="41809">
        <source>Downloading %d of %d</source>
        <translation>Letöltés: %d / %d</translation>
    </message>
    <message id="41810">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>A(z) %s frissítése sikeresen befejeződött.

A program újraindításához kattintson az OK gombra.</translation>
    </message>
    <message id="41811">
        <source>Enter password</source>
        <translation>Adja meg a jelszót</translation>
    </message>
    <message id="41812">
        <source>User Name</source>
        <translation>Felhasználónév</translation>
    </message>
    <message id="41813">
        <source>Password</source>
        <translation>Jelszó</translation>
    </message>
    <message id="41814">
        <source>&amp;Yes</source>
        <translation>&amp;Igen</translation>
    </message>
    <message id="41815">
        <source>&amp;No</source>
        <translation>&amp;Nem</translation>
    </message>
    <message id="41816">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41817">
        <source>&amp;Cancel</source>
        <translation>&amp;Mégse</translation>
    </message>
    <message id="41818">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Tovább &gt;</translation>
    </message>
    <message id="41819">
        <source>&amp;Later</source>
        <translation>&amp;Később</translation>
    </message>
    <message id="41820">
        <source>Warning</source>
        <translation>Figyelmeztetés</translation>
    </message>
    <message id="41821">
        <source>Error</source>
        <translation>Hiba</translation>
    </message>
    <message id="41822">
        <source>Preparing. . .</source>
        <translation>Előkészítés. . .</translation>
    </message>
    <message id="41823">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Megjelent a(z) %s újabb verziója.
%s
Szeretné frissíteni a legújabb verzióra?</translation>
    </message>
    <message id="41824">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Nem található újabb verzió. Már a program
legújabb verzióját használja.</translation>
    </message>
    <message id="41825">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>A frissítési információkat tartalmazó fájl nem található a fejlesztő webhelyén.</translation>
    </message>
    <message id="41826">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>A(z) %s kiszolgáló nem érhető el.

Ellenőrizze az internetkapcsolatot, és
próbálja meg később a frissítést.</translation>
    </message>
    <message id="41827">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>A frissítés nem fejeződött be.
Megszakítja a frissítést?</translation>
    </message>
    <message id="41828">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>A(z) %s fájl nem található vagy nem érhető el.

Kihagyja ezt a fájlt, és folytatja a frissítést?</translation>
    </message>
    <message id="41829">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>A(z) &quot;%s&quot; távoli fájl jelszóval védett.

A frissítés folytatásához adja meg a (regisztrációkor kapott) felhasználónevet és jelszót.</translation>
    </message>
    <message id="41830">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Megszakadt a kapcsolat a kiszolgálóval.

Állítsa helyre a kapcsolatot, és
próbálja meg később a frissítést.</translation>
    </message>
</context>
</TS>
