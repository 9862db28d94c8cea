<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41350">
        <source>Application update wizard</source>
        <translation>Procedura di aggiornamento</translation>
    </message>
    <message id="41351">
        <source>Downloading files...</source>
        <translation>Download dei file in corso...</translation>
    </message>
    <message id="41352">
        <source>Upgrade completed!</source>
        <translation>Aggiornamento completato!</translation>
    </message>
    <message id="41353">
        <source>Current file</source>
        <translation>File corrente</translation>
    </message>
    <message id="41354">
        <source>All files</source>
        <translation>Tutti i file</translation>
    </message>
    <message id="41355">
        <source>Downloading file from</source>
        <translation>Download del file da</translation>
    </message>
    <message id="41356">
        <source>File size: %.1f Kb</source>
        <translation>Dimensione file: %.1f KB</translation>
    </message>
    <message id="41357">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Velocità: %.1f KB/s</translation>
    </message>
    <message id="41358">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Tempo rimanente stimato: %d:%.2d:%.2d</translation>
    </message>
    <message id="41359">
        <source>Downloading %d of %d</source>
        <translation>Download %d di %d</translation>
    </message>
    <message id="41360">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>L&#x27;aggiornamento di %s è stato completato.

Premere OK per riavviare il programma.</translation>
    </message>
    <message id="41361">
        <source>Enter password</source>
        <translation>Inserire la password</translation>
    </message>
    <message id="41362">
        <source>User Name</source>
        <translation>Nome utente</translation>
    </message>
    <message id="41363">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="41364">
        <source>&amp;Yes</source>
        <translation>&amp;Sì</translation>
    </message>
    <message id="41365">
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
    <message id="41366">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41367">
        <source>&amp;Cancel</source>
        <translation>&amp;Annulla</translation>
    </message>
    <message id="41368">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Avanti &gt;</translation>
    </message>
    <message id="41369">
        <source>&amp;Later</source>
        <translation>&amp;Più tardi</translation>
    </message>
    <message id="41370">
        <source>Warning</source>
        <translation>Avviso</translation>
    </message>
    <message id="41371">
        <source>Error</source>
        <translation>Errore</translation>
    </message>
    <message id="41372">
        <source>Preparing. . .</source>
        <translation>Preparazione. . .</translation>
    </message>
    <message id="41373">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>È disponibile una nuova versione di %s.
%s
Aggiornare alla versione più recente?</translation>
    </message>
    <message id="41374">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Nessuna versione più recente trovata. State già
usando la versione più recente di questo programma.</translation>
    </message>
    <message id="41375">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Il file con le informazioni di aggiornamento non è stato trovato sul sito dello sviluppatore.</translation>
    </message>
    <message id="41376">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Server %s non raggiungibile.

Controllare la connessione a Internet e
riprovare l&#x27;aggiornamento più tardi.</translation>
    </message>
    <message id="41377">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>L&#x27;aggiornamento non è completato.
Annullare l&#x27;aggiornamento?</translation>
    </message>
    <message id="41378">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Il file %s non è stato trovato o non è accessibile.

Saltare questo file e continuare l&#x27;aggiornamento?</translation>
    </message>
    <message id="41379">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>L&#x27;accesso al file remoto &quot;%s&quot; è protetto da password.

Inserire nome utente e password (ricevuti con la registrazione) per continuare l&#x27;aggiornamento.</translation>
    </message>
    <message id="41380">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Connessione con il server remoto persa.

Ripristinare la connessione e riprovare
l&#x27;aggiornamento più tardi.</translation>
    </message>
</context>
</TS>
