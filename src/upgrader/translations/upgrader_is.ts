<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="is_IS" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="42250">
        <source>Application update wizard</source>
        <translation>Uppfærsluálfur forrits</translation>
    </message>
    <message id="42251">
        <source>Downloading files...</source>
        <translation>Sæki skrár...</translation>
    </message>
    <message id="42252">
        <source>Upgrade completed!</source>
        <translation>Uppfærslu lokið!</translation>
    </message>
    <message id="42253">
        <source>Current file</source>
        <translation>Núverandi skrá</translation>
    </message>
    <message id="42254">
        <source>All files</source>
        <translation>Allar skrár</translation>
    </message>
    <message id="42255">
        <source>Downloading file from</source>
        <translation>Sæki skrá frá</translation>
    </message>
    <message id="42256">
        <source>File size: %.1f Kb</source>
        <translation>Skráarstærð: %.1f KB</translation>
    </message>
    <message id="42257">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Flutningshraði: %.1f KB/s</translation>
    </message>
    <message id="42258">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Áætlaður tími eftir: %d:%.2d:%.2d</translation>
    </message>
    <message id="42259">
        <source>Downloading %d of %d</source>
        <translation>Sæki %d af %d</translation>
    </message>
    <message id="42260">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Uppfærslu á %s er lokið.

Smelltu á Í lagi til að endurræsa forritið.</translation>
    </message>
    <message id="42261">
        <source>Enter password</source>
        <translation>Sláðu inn lykilorð</translation>
    </message>
    <message id="42262">
        <source>User Name</source>
        <translation>Notandanafn</translation>
    </message>
    <message id="42263">
        <source>Password</source>
        <translation>Lykilorð</translation>
    </message>
    <message id="42264">
        <source>&amp;Yes</source>
        <translation>&amp;Já</translation>
    </message>
    <message id="42265">
        <source>&amp;No</source>
        <translation>&amp;Nei</translation>
    </message>
    <message id="42266">
        <source>&amp;OK</source>
        <translation>Í &amp;lagi</translation>
    </message>
    <message id="42267">
        <source>&amp;Cancel</source>
        <translation>&amp;Hætta við</translation>
    </message>
    <message id="42268">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Áfram &gt;</translation>
    </message>
    <message id="42269">
        <source>&amp;Later</source>
        <translation>&amp;Seinna</translation>
    </message>
    <message id="42270">
        <source>Warning</source>
        <translation>Viðvörun</translation>
    </message>
    <message id="42271">
        <source>Error</source>
        <translation>Villa</translation>
    </message>
    <message id="42272">
        <source>Preparing. . .</source>
        <translation>Undirbý. . .</translation>
    </message>
    <message id="42273">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Ný útgáfa af %s er komin út.
%s
Viltu uppfæra í nýjustu útgáfuna?</translation>
    </message>
    <message id="42274">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Engin nýrri útgáfa fannst. Þú ert þegar
að nota nýjustu útgáfu forritsins.</translation>
    </message>
    <message id="42275">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Skráin með uppfærsluupplýsingum fannst ekki á vef framleiðandans.</translation>
    </message>
    <message id="42276">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Ekki næst í þjóninn %s.

Athugaðu nettenginguna og
reyndu að uppfæra aftur síðar.</translation>
    </message>
    <message id="42277">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Uppfærslunni er ekki lokið.
Viltu hætta við uppfærsluna?</translation>
    </message>
    <message id="42278">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Skráin %s fannst ekki eða er óaðgengileg.

Sleppa þessari skrá og halda uppfærslu áfram?</translation>
    </message>
    <message id="42279">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Aðgangur að fjarskránni &quot;%s&quot; er varinn með lykilorði.

Sláðu inn notandanafn og lykilorð (fengið við skráningu) til að halda uppfærslu áfram.</translation>
    </message>
    <message id="42280">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Tengingin við þjóninn rofnaði.

Komdu tengingunni á aftur og reyndu
að uppfæra síðar.</translation>
    </message>
</context>
</TS>
