<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41300">
        <source>Application update wizard</source>
        <translation>Assistente de atualização</translation>
    </message>
    <message id="41301">
        <source>Downloading files...</source>
        <translation>Baixando arquivos...</translation>
    </message>
    <message id="41302">
        <source>Upgrade completed!</source>
        <translation>Atualização concluída!</translation>
    </message>
    <message id="41303">
        <source>Current file</source>
        <translation>Arquivo atual</translation>
    </message>
    <message id="41304">
        <source>All files</source>
        <translation>Todos os arquivos</translation>
    </message>
    <message id="41305">
        <source>Downloading file from</source>
        <translation>Baixando arquivo de</translation>
    </message>
    <message id="41306">
        <source>File size: %.1f Kb</source>
        <translation>Tamanho do arquivo: %.1f KB</translation>
    </message>
    <message id="41307">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Taxa de transferência: %.1f KB/s</translation>
    </message>
    <message id="41308">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Tempo restante estimado: %d:%.2d:%.2d</translation>
    </message>
    <message id="41309">
        <source>Downloading %d of %d</source>
        <translation>Baixando %d de %d</translation>
    </message>
    <message id="41310">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>A atualização de %s foi concluída com sucesso.

Clique em OK para reiniciar o programa.</translation>
    </message>
    <message id="41311">
        <source>Enter password</source>
        <translation>Digite a senha</translation>
    </message>
    <message id="41312">
        <source>User Name</source>
        <translation>Nome de usuário</translation>
    </message>
    <message id="41313">
        <source>Password</source>
        <translation>Senha</translation>
    </message>
    <message id="41314">
        <source>&amp;Yes</source>
        <translation>&amp;Sim</translation>
    </message>
    <message id="41315">
        <source>&amp;No</source>
        <translation>&amp;Não</translation>
    </message>
    <message id="41316">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41317">
        <source>&amp;Cancel</source>
        <translation>&amp;Cancelar</translation>
    </message>
    <message id="41318">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Avançar &gt;</translation>
    </message>
    <message id="41319">
        <source>&amp;Later</source>
        <translation>&amp;Mais tarde</translation>
    </message>
    <message id="41320">
        <source>Warning</source>
        <translation>Aviso</translation>
    </message>
    <message id="41321">
        <source>Error</source>
        <translation>Erro</translation>
    </message>
    <message id="41322">
        <source>Preparing. . .</source>
        <translation>Preparando. . .</translation>
    </message>
    <message id="41323">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Uma nova versão de %s foi lançada.
%s
Deseja atualizar para a versão mais recente?</translation>
    </message>
    <message id="41324">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Nenhuma versão mais nova encontrada. Você já está
usando a versão mais recente deste programa.</translation>
    </message>
    <message id="41325">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>O arquivo com as informações de atualização não foi encontrado no site do desenvolvedor.</translation>
    </message>
    <message id="41326">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>O servidor %s está inacessível.

Verifique sua conexão com a Internet e
tente atualizar mais tarde.</translation>
    </message>
    <message id="41327">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>A atualização não foi concluída.
Deseja cancelar a atualização?</translation>
    </message>
    <message id="41328">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>O arquivo %s não foi encontrado ou está inacessível.

Ignorar este arquivo e continuar a atualização?</translation>
    </message>
    <message id="41329">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>O acesso ao arquivo remoto &quot;%s&quot; é protegido por senha.

Digite seu nome de usuário e senha (recebidos após o registro) para continuar a atualização.</translation>
    </message>
    <message id="41330">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>A conexão com o servidor remoto foi perdida.

Restabeleça a conexão e tente
atualizar mais tarde.</translation>
    </message>
</context>
</TS>
