<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41200">
        <source>Application update wizard</source>
        <translation>Asistente de actualización</translation>
    </message>
    <message id="41201">
        <source>Downloading files...</source>
        <translation>Descargando archivos...</translation>
    </message>
    <message id="41202">
        <source>Upgrade completed!</source>
        <translation>¡Actualización completada!</translation>
    </message>
    <message id="41203">
        <source>Current file</source>
        <translation>Archivo actual</translation>
    </message>
    <message id="41204">
        <source>All files</source>
        <translation>Todos los archivos</translation>
    </message>
    <message id="41205">
        <source>Downloading file from</source>
        <translation>Descargando archivo desde</translation>
    </message>
    <message id="41206">
        <source>File size: %.1f Kb</source>
        <translation>Tamaño del archivo: %.1f KB</translation>
    </message>
    <message id="41207">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Velocidad: %.1f KB/s</translation>
    </message>
    <message id="41208">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Tiempo restante estimado: %d:%.2d:%.2d</translation>
    </message>
    <message id="41209">
        <source>Downloading %d of %d</source>
        <translation>Descargando %d de %d</translation>
    </message>
    <message id="41210">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>La actualización de %s se ha completado correctamente.

Pulse Aceptar para reiniciar el programa.</translation>
    </message>
    <message id="41211">
        <source>Enter password</source>
        <translation>Introduzca la contraseña</translation>
    </message>
    <message id="41212">
        <source>User Name</source>
        <translation>Nombre de usuario</translation>
    </message>
    <message id="41213">
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message id="41214">
        <source>&amp;Yes</source>
        <translation>&amp;Sí</translation>
    </message>
    <message id="41215">
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
    <message id="41216">
        <source>&amp;OK</source>
        <translation>&amp;Aceptar</translation>
    </message>
    <message id="41217">
        <source>&amp;Cancel</source>
        <translation>&amp;Cancelar</translation>
    </message>
    <message id="41218">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Siguiente &gt;</translation>
    </message>
    <message id="41219">
        <source>&amp;Later</source>
        <translation>&amp;Más tarde</translation>
    </message>
    <message id="41220">
        <source>Warning</source>
        <translation>Advertencia</translation>
    </message>
    <message id="41221">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="41222">
        <source>Preparing. . .</source>
        <translation>Preparando. . .</translation>
    </message>
    <message id="41223">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Se ha publicado una nueva versión de %s.
%s
¿Desea actualizar a la última versión?</translation>
    </message>
    <message id="41224">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>No se encontró una versión más reciente. Ya está
usando la última versión de este programa.</translation>
    </message>
    <message id="41225">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>No se encontró en el sitio del desarrollador el archivo con la información de actualización.</translation>
    </message>
    <message id="41226">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>No se puede acceder al servidor %s.

Compruebe su conexión a Internet e
intente actualizar más tarde.</translation>
    </message>
    <message id="41227">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>La actualización no ha terminado.
¿Desea cancelarla?</translation>
    </message>
    <message id="41228">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>El archivo %s no existe o no es accesible.

¿Omitir este archivo y continuar la actualización?</translation>
    </message>
    <message id="41229">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>El acceso al archivo remoto &quot;%s&quot; está protegido por contraseña.

Introduzca su nombre de usuario y contraseña (recibidos al registrarse) para continuar la actualización.</translation>
    </message>
    <message id="41230">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Se perdió la conexión con el servidor remoto.

Restablezca la conexión e intente
actualizar más tarde.</translation>
    </message>
</context>
</TS>
