<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41000">
        <source>Application update wizard</source>
        <translation>Application update wizard</translation>
    </message>
    <message id="41001">
        <source>Downloading files...</source>
        <translation>Downloading files...</translation>
    </message>
    <message id="41002">
        <source>Upgrade completed!</source>
        <translation>Upgrade completed!</translation>
    </message>
    <message id="41003">
        <source>Current file</source>
        <translation>Current file</translation>
    </message>
    <message id="41004">
        <source>All files</source>
        <translation>All files</translation>
    </message>
    <message id="41005">
        <source>Downloading file from</source>
        <translation>Downloading file from</translation>
    </message>
    <message id="41006">
        <source>File size: %.1f Kb</source>
        <translation>File size: %.1f Kb</translation>
    </message>
    <message id="41007">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Transfer rate: %.1f Kb/s</translation>
    </message>
    <message id="41008">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Estimated time left: %d:%.2d:%.2d</translation>
    </message>
    <message id="41009">
        <source>Downloading %d of %d</source>
        <translation>Downloading %d of %d</translation>
    </message>
    <message id="41010">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>The update of %s has been successfully completed.

Press the OK button to restart program.</translation>
    </message>
    <message id="41011">
        <source>Enter password</source>
        <translation>Enter password</translation>
    </message>
    <message id="41012">
        <source>User Name</source>
        <translation>User Name</translation>
    </message>
    <message id="41013">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="41014">
        <source>&amp;Yes</source>
        <translation>&amp;Yes</translation>
    </message>
    <message id="41015">
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
    <message id="41016">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41017">
        <source>&amp;Cancel</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message id="41018">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Next &gt;</translation>
    </message>
    <message id="41019">
        <source>&amp;Later</source>
        <translation>&amp;Later</translation>
    </message>
    <message id="41020">
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message id="41021">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="41022">
        <source>Preparing. . .</source>
        <translation>Preparing. . .</translation>
    </message>
    <message id="41023">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</translation>
    </message>
    <message id="41024">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Newer version not found. You actually are
using most recent version of this program.</translation>
    </message>
    <message id="41025">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>File which contains upgrade information was not found on developer&#x27;s site.</translation>
    </message>
    <message id="41026">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</translation>
    </message>
    <message id="41027">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>The update is not completed.
Would you like to abort upgrading?</translation>
    </message>
    <message id="41028">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</translation>
    </message>
    <message id="41029">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</translation>
    </message>
    <message id="41030">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</translation>
    </message>
    <message id="40997">
        <source>Kestrum</source>
        <translation>Kestrum</translation>
    </message>
    <message id="40998">
        <source>Kestrum数据包工具升级程序</source>
        <translation>Kestrum数据包工具升级程序</translation>
    </message>
    <message id="40999">
        <source>Kestrum数据包工具</source>
        <translation>Kestrum数据包工具</translation>
    </message>
</context>
</TS>
