<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="eu_ES" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41950">
        <source>Application update wizard</source>
        <translation>Programa eguneratzeko morroia</translation>
    </message>
    <message id="41951">
        <source>Downloading files...</source>
        <translation>Fitxategiak deskargatzen...</translation>
    </message>
    <message id="41952">
        <source>Upgrade completed!</source>
        <translation>Eguneratzea osatu da!</translation>
    </message>
    <message id="41953">
        <source>Current file</source>
        <translation>Uneko fitxategia</translation>
    </message>
    <message id="41954">
        <source>All files</source>
        <translation>Fitxategi guztiak</translation>
    </message>
    <message id="41955">
        <source>Downloading file from</source>
        <translation>Fitxategia deskargatzen hemendik:</translation>
    </message>
    <message id="41956">
        <source>File size: %.1f Kb</source>
        <translation>Fitxategiaren tamaina: %.1f KB</translation>
    </message>
    <message id="41957">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Transferentzia-abiadura: %.1f KB/s</translation>
    </message>
    <message id="41958">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Geratzen den denbora: %d:%.2d:%.2d</translation>
    </message>
    <message id="41959">
        <source>Downloading %d of %d</source>
        <translation>Deskargatzen: %d / %d</translation>
    </message>
    <message id="41960">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>%s ondo eguneratu da.

Sakatu Ados programa berrabiarazteko.</translation>
    </message>
    <message id="41961">
        <source>Enter password</source>
        <translation>Idatzi pasahitza</translation>
    </message>
    <message id="41962">
        <source>User Name</source>
        <translation>Erabiltzaile-izena</translation>
    </message>
    <message id="41963">
        <source>Password</source>
        <translation>Pasahitza</translation>
    </message>
    <message id="41964">
        <source>&amp;Yes</source>
        <translation>&amp;Bai</translation>
    </message>
    <message id="41965">
        <source>&amp;No</source>
        <translation>&amp;Ez</translation>
    </message>
    <message id="41966">
        <source>&amp;OK</source>
        <translation>&amp;Ados</translation>
    </message>
    <message id="41967">
        <source>&amp;Cancel</source>
        <translation>&amp;Utzi</translation>
    </message>
    <message id="41968">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Hurrengoa &gt;</translation>
    </message>
    <message id="41969">
        <source>&amp;Later</source>
        <translation>&amp;Geroago</translation>
    </message>
    <message id="41970">
        <source>Warning</source>
        <translation>Abisua</translation>
    </message>
    <message id="41971">
        <source>Error</source>
        <translation>Errorea</translation>
    </message>
    <message id="41972">
        <source>Preparing. . .</source>
        <translation>Prestatzen. . .</translation>
    </message>
    <message id="41973">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>%s programaren bertsio berria argitaratu da.
%s
Azken bertsiora eguneratu nahi duzu?</translation>
    </message>
    <message id="41974">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Ez da bertsio berriagorik aurkitu. Dagoeneko
programa honen azken bertsioa erabiltzen ari zara.</translation>
    </message>
    <message id="41975">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Eguneratze-informazioa duen fitxategia ez da aurkitu garatzailearen gunean.</translation>
    </message>
    <message id="41976">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>%s zerbitzaria ez dago eskuragarri.

Egiaztatu Interneteko konexioa eta
saiatu berriro geroago.</translation>
    </message>
    <message id="41977">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Eguneratzea ez da osatu.
Eguneratzea bertan behera utzi nahi duzu?</translation>
    </message>
    <message id="41978">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>%s fitxategia ez da aurkitu edo ezin da atzitu.

Fitxategi hau saltatu eta eguneratzearekin jarraitu?</translation>
    </message>
    <message id="41979">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Urruneko &quot;%s&quot; fitxategia pasahitzez babestuta dago.

Idatzi erabiltzaile-izena eta pasahitza (erregistratzean jasoak) eguneratzearekin jarraitzeko.</translation>
    </message>
    <message id="41980">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Zerbitzariarekiko konexioa galdu da.

Berrezarri konexioa eta saiatu
berriro geroago.</translation>
    </message>
</context>
</TS>
