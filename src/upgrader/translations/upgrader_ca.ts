<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ca_ES" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41900">
        <source>Application update wizard</source>
        <translation>Assistent d&#x27;actualització</translation>
    </message>
    <message id="41901">
        <source>Downloading files...</source>
        <translation>S&#x27;estan baixant els fitxers...</translation>
    </message>
    <message id="41902">
        <source>Upgrade completed!</source>
        <translation>Actualització completada!</translation>
    </message>
    <message id="41903">
        <source>Current file</source>
        <translation>Fitxer actual</translation>
    </message>
    <message id="41904">
        <source>All files</source>
        <translation>Tots els fitxers</translation>
    </message>
    <message id="41905">
        <source>Downloading file from</source>
        <translation>Baixant el fitxer des de</translation>
    </message>
    <message id="41906">
        <source>File size: %.1f Kb</source>
        <translation>Mida del fitxer: %.1f KB</translation>
    </message>
    <message id="41907">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Velocitat: %.1f KB/s</translation>
    </message>
    <message id="41908">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Temps restant estimat: %d:%.2d:%.2d</translation>
    </message>
    <message id="41909">
        <source>Downloading %d of %d</source>
        <translation>Baixant %d de %d</translation>
    </message>
    <message id="41910">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>L&#x27;actualització de %s s&#x27;ha completat correctament.

Premeu D&#x27;acord per reiniciar el programa.</translation>
    </message>
    <message id="41911">
        <source>Enter password</source>
        <translation>Introduïu la contrasenya</translation>
    </message>
    <message id="41912">
        <source>User Name</source>
        <translation>Nom d&#x27;usuari</translation>
    </message>
    <message id="41913">
        <source>Password</source>
        <translation>Contrasenya</translation>
    </message>
    <message id="41914">
        <source>&amp;Yes</source>
        <translation>&amp;Sí</translation>
    </message>
    <message id="41915">
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
    <message id="41916">
        <source>&amp;OK</source>
        <translation>&amp;D&#x27;acord</translation>
    </message>
    <message id="41917">
        <source>&amp;Cancel</source>
        <translation>&amp;Cancel·la</translation>
    </message>
    <message id="41918">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Següent &gt;</translation>
    </message>
    <message id="41919">
        <source>&amp;Later</source>
        <translation>&amp;Més tard</translation>
    </message>
    <message id="41920">
        <source>Warning</source>
        <translation>Avís</translation>
    </message>
    <message id="41921">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="41922">
        <source>Preparing. . .</source>
        <translation>Preparant. . .</translation>
    </message>
    <message id="41923">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>S&#x27;ha publicat una versió nova de %s.
%s
Voleu actualitzar a la darrera versió?</translation>
    </message>
    <message id="41924">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>No s&#x27;ha trobat cap versió més nova. Ja esteu
fent servir la darrera versió d&#x27;aquest programa.</translation>
    </message>
    <message id="41925">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>No s&#x27;ha trobat al lloc del desenvolupador el fitxer amb la informació d&#x27;actualització.</translation>
    </message>
    <message id="41926">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>No es pot accedir al servidor %s.

Comproveu la connexió a Internet i
intenteu actualitzar més tard.</translation>
    </message>
    <message id="41927">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>L&#x27;actualització no s&#x27;ha completat.
Voleu cancel·lar-la?</translation>
    </message>
    <message id="41928">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>El fitxer %s no existeix o no és accessible.

Voleu ometre aquest fitxer i continuar l&#x27;actualització?</translation>
    </message>
    <message id="41929">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>L&#x27;accés al fitxer remot &quot;%s&quot; està protegit amb contrasenya.

Introduïu el nom d&#x27;usuari i la contrasenya (rebuts en registrar-vos) per continuar l&#x27;actualització.</translation>
    </message>
    <message id="41930">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>S&#x27;ha perdut la connexió amb el servidor remot.

Restabliu la connexió i intenteu
actualitzar més tard.</translation>
    </message>
</context>
</TS>
