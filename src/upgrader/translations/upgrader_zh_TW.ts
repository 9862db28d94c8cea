<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="42050">
        <source>Application update wizard</source>
        <translation>Kestrum資料包工具升級程式</translation>
    </message>
    <message id="42051">
        <source>Downloading files...</source>
        <translation>文件下載中</translation>
    </message>
    <message id="42052">
        <source>Upgrade completed!</source>
        <translation>升級完成！</translation>
    </message>
    <message id="42053">
        <source>Current file</source>
        <translation>目前的文件</translation>
    </message>
    <message id="42054">
        <source>All files</source>
        <translation>全部的文件</translation>
    </message>
    <message id="42055">
        <source>Downloading file from</source>
        <translation>文件下載來源</translation>
    </message>
    <message id="42056">
        <source>File size: %.1f Kb</source>
        <translation>文件大小:%.1f Kb</translation>
    </message>
    <message id="42057">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>傳輸速率:%.1f Kb/s</translation>
    </message>
    <message id="42058">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>估計剩餘時間: %d:%.2d:%.2d</translation>
    </message>
    <message id="42059">
        <source>Downloading %d of %d</source>
        <translation>正在下載:%d / %d</translation>
    </message>
    <message id="42060">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>%s 已經升級完成，

請按[確定]鍵重新啟動程式</translation>
    </message>
    <message id="42061">
        <source>Enter password</source>
        <translation>請輸入密碼</translation>
    </message>
    <message id="42062">
        <source>User Name</source>
        <translation>帳號</translation>
    </message>
    <message id="42063">
        <source>Password</source>
        <translation>密碼</translation>
    </message>
    <message id="42064">
        <source>&amp;Yes</source>
        <translation>[&amp;Y]是</translation>
    </message>
    <message id="42065">
        <source>&amp;No</source>
        <translation>[&amp;N]否</translation>
    </message>
    <message id="42066">
        <source>&amp;OK</source>
        <translation>[&amp;O]確定</translation>
    </message>
    <message id="42067">
        <source>&amp;Cancel</source>
        <translation>[&amp;C]取消</translation>
    </message>
    <message id="42068">
        <source>&amp;Next &gt;</source>
        <translation>[&amp;N]下一步&gt;</translation>
    </message>
    <message id="42069">
        <source>&amp;Later</source>
        <translation>[&amp;L]稍後</translation>
    </message>
    <message id="42070">
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message id="42071">
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
    <message id="42072">
        <source>Preparing. . .</source>
        <translation>準備中</translation>
    </message>
    <message id="42073">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>%s已經有新版本推出，
%s
您要升級到新版本嗎？</translation>
    </message>
    <message id="42074">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>沒有發現新的版本，您目前已經是最新版本。</translation>
    </message>
    <message id="42075">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>在伺服器中無法找到升級的相關資訊。</translation>
    </message>
    <message id="42076">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>無法與伺服器%s連線。

請檢查您的網際網路設定之後再進行升級操作。</translation>
    </message>
    <message id="42077">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>升級操作尚未完成，
您確定要放棄升級嗎？</translation>
    </message>
    <message id="42078">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>文件%s找不到或者發生錯誤，

您要略過這個文件並且繼續升級操作嗎？</translation>
    </message>
    <message id="42079">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>遠端的文件&quot;%s&quot;受密碼保護，

請輸入您的帳號及密碼[註冊使用者]來繼續進行升級操作。</translation>
    </message>
    <message id="42080">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>與遠端伺服器的連線中斷，

請重新連線後再進行升級操作。</translation>
    </message>
</context>
</TS>
