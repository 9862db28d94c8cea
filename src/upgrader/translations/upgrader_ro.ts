<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ro_RO" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41850">
        <source>Application update wizard</source>
        <translation>Asistent de actualizare</translation>
    </message>
    <message id="41851">
        <source>Downloading files...</source>
        <translation>Se descarcă fișierele...</translation>
    </message>
    <message id="41852">
        <source>Upgrade completed!</source>
        <translation>Actualizare finalizată!</translation>
    </message>
    <message id="41853">
        <source>Current file</source>
        <translation>Fișierul curent</translation>
    </message>
    <message id="41854">
        <source>All files</source>
        <translation>Toate fișierele</translation>
    </message>
    <message id="41855">
        <source>Downloading file from</source>
        <translation>Se descarcă fișierul de la</translation>
    </message>
    <message id="41856">
        <source>File size: %.1f Kb</source>
        <translation>Dimensiune fișier: %.1f KB</translation>
    </message>
    <message id="41857">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Viteză de transfer: %.1f KB/s</translation>
    </message>
    <message id="41858">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Timp rămas estimat: %d:%.2d:%.2d</translation>
    </message>
    <message id="41859">
        <source>Downloading %d of %d</source>
        <translation>Se descarcă %d din %d</translation>
    </message>
    <message id="41860">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Actualizarea %s s-a încheiat cu succes.

Apăsați OK pentru a reporni programul.</translation>
    </message>
    <message id="41861">
        <source>Enter password</source>
        <translation>Introduceți parola</translation>
    </message>
    <message id="41862">
        <source>User Name</source>
        <translation>Nume utilizator</translation>
    </message>
    <message id="41863">
        <source>Password</source>
        <translation>Parolă</translation>
    </message>
    <message id="41864">
        <source>&amp;Yes</source>
        <translation>&amp;Da</translation>
    </message>
    <message id="41865">
        <source>&amp;No</source>
        <translation>&amp;Nu</translation>
    </message>
    <message id="41866">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41867">
        <source>&amp;Cancel</source>
        <translation>&amp;Anulare</translation>
    </message>
    <message id="41868">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Înainte &gt;</translation>
    </message>
    <message id="41869">
        <source>&amp;Later</source>
        <translation>Mai &amp;târziu</translation>
    </message>
    <message id="41870">
        <source>Warning</source>
        <translation>Avertisment</translation>
    </message>
    <message id="41871">
        <source>Error</source>
        <translation>Eroare</translation>
    </message>
    <message id="41872">
        <source>Preparing. . .</source>
        <translation>Pregătire. . .</translation>
    </message>
    <message id="41873">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>A apărut o versiune nouă a %s.
%s
Doriți să actualizați la cea mai recentă versiune?</translation>
    </message>
    <message id="41874">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Nu s-a găsit o versiune mai nouă. Folosiți deja
cea mai recentă versiune a acestui program.</translation>
    </message>
    <message id="41875">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Fișierul cu informațiile de actualizare nu a fost găsit pe site-ul dezvoltatorului.</translation>
    </message>
    <message id="41876">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Serverul %s nu poate fi accesat.

Verificați conexiunea la Internet și
încercați actualizarea mai târziu.</translation>
    </message>
    <message id="41877">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Actualizarea nu este finalizată.
Doriți să o anulați?</translation>
    </message>
    <message id="41878">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Fișierul %s nu a fost găsit sau nu este accesibil.

Omiteți acest fișier și continuați actualizarea?</translation>
    </message>
    <message id="41879">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Accesul la fișierul de la distanță &quot;%s&quot; este protejat cu parolă.

Introduceți numele de utilizator și parola (primite la înregistrare) pentru a continua actualizarea.</translation>
    </message>
    <message id="41880">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Conexiunea cu serverul s-a întrerupt.

Restabiliți conexiunea și încercați
actualizarea mai târziu.</translation>
    </message>
</context>
</TS>
