<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="42100">
        <source>Application update wizard</source>
        <translation>Kestrum数据包工具升级程序</translation>
    </message>
    <message id="42101">
        <source>Downloading files...</source>
        <translation>文档下载中</translation>
    </message>
    <message id="42102">
        <source>Upgrade completed!</source>
        <translation>升级完成！</translation>
    </message>
    <message id="42103">
        <source>Current file</source>
        <translation>当前的文档</translation>
    </message>
    <message id="42104">
        <source>All files</source>
        <translation>全部的文档</translation>
    </message>
    <message id="42105">
        <source>Downloading file from</source>
        <translation>文档下载源</translation>
    </message>
    <message id="42106">
        <source>File size: %.1f Kb</source>
        <translation>文档大小:%.1f Kb</translation>
    </message>
    <message id="42107">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>传输速率:%.1f Kb/s</translation>
    </message>
    <message id="42108">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>估计剩余时间: %d:%.2d:%.2d</translation>
    </message>
    <message id="42109">
        <source>Downloading %d of %d</source>
        <translation>当前正在下载:第 %d 个，共 %d 个</translation>
    </message>
    <message id="42110">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>%s 已经升级完成，

请按[确定]键重新启动程序</translation>
    </message>
    <message id="42111">
        <source>Enter password</source>
        <translation>请输入密码</translation>
    </message>
    <message id="42112">
        <source>User Name</source>
        <translation>帐号</translation>
    </message>
    <message id="42113">
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message id="42114">
        <source>&amp;Yes</source>
        <translation>[&amp;Y]是</translation>
    </message>
    <message id="42115">
        <source>&amp;No</source>
        <translation>[&amp;N]否</translation>
    </message>
    <message id="42116">
        <source>&amp;OK</source>
        <translation>[&amp;O]确定</translation>
    </message>
    <message id="42117">
        <source>&amp;Cancel</source>
        <translation>[&amp;C]取消</translation>
    </message>
    <message id="42118">
        <source>&amp;Next &gt;</source>
        <translation>[&amp;N]下一个&gt;</translation>
    </message>
    <message id="42119">
        <source>&amp;Later</source>
        <translation>[&amp;L]稍等一下</translation>
    </message>
    <message id="42120">
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message id="42121">
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message id="42122">
        <source>Preparing. . .</source>
        <translation>准备中</translation>
    </message>
    <message id="42123">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>%s已经有新版本推出，
%s
您要升级到新版本吗？</translation>
    </message>
    <message id="42124">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>没有发现新的版本，您目前已经是最新版本。</translation>
    </message>
    <message id="42125">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>在服务器中无法找到升级的相关信息。</translation>
    </message>
    <message id="42126">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>无法与服务器%s连接。

请检查您的internet设定之后再进行升级操作。</translation>
    </message>
    <message id="42127">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>升级操作尚未完成，
您确定要放弃升级吗？</translation>
    </message>
    <message id="42128">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>文档%s找不到或者发生错误，

您要忽略这个文档并且继续升级操作吗？</translation>
    </message>
    <message id="42129">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>远端的文档&quot;%s&quot;被密码保护，

请输入您的帐号及密码[注册用户]来继续进行升级操作。</translation>
    </message>
    <message id="42130">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>与远端服务器的连接中断，

请重新连接后再进行升级操作。</translation>
    </message>
</context>
</TS>
