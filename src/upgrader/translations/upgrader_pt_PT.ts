<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_PT" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41250">
        <source>Application update wizard</source>
        <translation>Assistente de actualização</translation>
    </message>
    <message id="41251">
        <source>Downloading files...</source>
        <translation>A transferir ficheiros...</translation>
    </message>
    <message id="41252">
        <source>Upgrade completed!</source>
        <translation>Actualização concluída!</translation>
    </message>
    <message id="41253">
        <source>Current file</source>
        <translation>Ficheiro actual</translation>
    </message>
    <message id="41254">
        <source>All files</source>
        <translation>Todos os ficheiros</translation>
    </message>
    <message id="41255">
        <source>Downloading file from</source>
        <translation>A transferir ficheiro de</translation>
    </message>
    <message id="41256">
        <source>File size: %.1f Kb</source>
        <translation>Tamanho do ficheiro: %.1f KB</translation>
    </message>
    <message id="41257">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Velocidade: %.1f KB/s</translation>
    </message>
    <message id="41258">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Tempo restante estimado: %d:%.2d:%.2d</translation>
    </message>
    <message id="41259">
        <source>Downloading %d of %d</source>
        <translation>A transferir %d de %d</translation>
    </message>
    <message id="41260">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>A actualização de %s foi concluída com êxito.

Prima OK para reiniciar o programa.</translation>
    </message>
    <message id="41261">
        <source>Enter password</source>
        <translation>Introduza a palavra-passe</translation>
    </message>
    <message id="41262">
        <source>User Name</source>
        <translation>Nome de utilizador</translation>
    </message>
    <message id="41263">
        <source>Password</source>
        <translation>Palavra-passe</translation>
    </message>
    <message id="41264">
        <source>&amp;Yes</source>
        <translation>&amp;Sim</translation>
    </message>
    <message id="41265">
        <source>&amp;No</source>
        <translation>&amp;Não</translation>
    </message>
    <message id="41266">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41267">
        <source>&amp;Cancel</source>
        <translation>&amp;Cancelar</translation>
    </message>
    <message id="41268">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Seguinte &gt;</translation>
    </message>
    <message id="41269">
        <source>&amp;Later</source>
        <translation>&amp;Mais tarde</translation>
    </message>
    <message id="41270">
        <source>Warning</source>
        <translation>Aviso</translation>
    </message>
    <message id="41271">
        <source>Error</source>
        <translation>Erro</translation>
    </message>
    <message id="41272">
        <source>Preparing. . .</source>
        <translation>A preparar. . .</translation>
    </message>
    <message id="41273">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Foi lançada uma nova versão de %s.
%s
Deseja actualizar para a versão mais recente?</translation>
    </message>
    <message id="41274">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Não foi encontrada uma versão mais recente. Já está
a utilizar a versão mais recente deste programa.</translation>
    </message>
    <message id="41275">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>O ficheiro com a informação de actualização não foi encontrado no sítio do programador.</translation>
    </message>
    <message id="41276">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>O servidor %s está inacessível.

Verifique a sua ligação à Internet e
tente actualizar mais tarde.</translation>
    </message>
    <message id="41277">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>A actualização não está concluída.
Deseja cancelar a actualização?</translation>
    </message>
    <message id="41278">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>O ficheiro %s não foi encontrado ou está inacessível.

Ignorar este ficheiro e continuar a actualização?</translation>
    </message>
    <message id="41279">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>O acesso ao ficheiro remoto &quot;%s&quot; está protegido por palavra-passe.

Introduza o nome de utilizador e a palavra-passe (recebidos após o registo) para continuar a actualização.</translation>
    </message>
    <message id="41280">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>A ligação ao servidor remoto foi perdida.

Restabeleça a ligação e tente
actualizar mais tarde.</translation>
    </message>
</context>
</TS>
