<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41100">
        <source>Application update wizard</source>
        <translation>Assistent zur Programmaktualisierung</translation>
    </message>
    <message id="41101">
        <source>Downloading files...</source>
        <translation>Dateien werden heruntergeladen...</translation>
    </message>
    <message id="41102">
        <source>Upgrade completed!</source>
        <translation>Aktualisierung abgeschlossen!</translation>
    </message>
    <message id="41103">
        <source>Current file</source>
        <translation>Aktuelle Datei</translation>
    </message>
    <message id="41104">
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message id="41105">
        <source>Downloading file from</source>
        <translation>Datei wird geladen von</translation>
    </message>
    <message id="41106">
        <source>File size: %.1f Kb</source>
        <translation>Dateigröße: %.1f KB</translation>
    </message>
    <message id="41107">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Übertragungsrate: %.1f KB/s</translation>
    </message>
    <message id="41108">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Verbleibende Zeit: %d:%.2d:%.2d</translation>
    </message>
    <message id="41109">
        <source>Downloading %d of %d</source>
        <translation>Lade %d von %d</translation>
    </message>
    <message id="41110">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Die Aktualisierung von %s wurde erfolgreich abgeschlossen.

Klicken Sie auf OK, um das Programm neu zu starten.</translation>
    </message>
    <message id="41111">
        <source>Enter password</source>
        <translation>Kennwort eingeben</translation>
    </message>
    <message id="41112">
        <source>User Name</source>
        <translation>Benutzername</translation>
    </message>
    <message id="41113">
        <source>Password</source>
        <translation>Kennwort</translation>
    </message>
    <message id="41114">
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message id="41115">
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message id="41116">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41117">
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message id="41118">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Weiter &gt;</translation>
    </message>
    <message id="41119">
        <source>&amp;Later</source>
        <translation>&amp;Später</translation>
    </message>
    <message id="41120">
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message id="41121">
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message id="41122">
        <source>Preparing. . .</source>
        <translation>Vorbereitung. . .</translation>
    </message>
    <message id="41123">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Eine neuere Version von %s ist erschienen.
%s
Möchten Sie auf die neueste Version aktualisieren?</translation>
    </message>
    <message id="41124">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Keine neuere Version gefunden. Sie verwenden
bereits die neueste Version dieses Programms.</translation>
    </message>
    <message id="41125">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Die Datei mit den Aktualisierungsinformationen wurde auf der Website des Herstellers nicht gefunden.</translation>
    </message>
    <message id="41126">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Server %s ist nicht erreichbar.

Bitte prüfen Sie Ihre Internetverbindung und
versuchen Sie die Aktualisierung später erneut.</translation>
    </message>
    <message id="41127">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Die Aktualisierung ist nicht abgeschlossen.
Möchten Sie die Aktualisierung abbrechen?</translation>
    </message>
    <message id="41128">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Die Datei %s wurde nicht gefunden oder ist nicht zugänglich.

Diese Datei überspringen und die Aktualisierung fortsetzen?</translation>
    </message>
    <message id="41129">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Der Zugriff auf die entfernte Datei &quot;%s&quot; ist kennwortgeschützt.

Bitte geben Sie Benutzername und Kennwort (nach der Registrierung erhalten) ein, um die Aktualisierung fortzusetzen.</translation>
    </message>
    <message id="41130">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Die Verbindung zum Server wurde unterbrochen.

Bitte stellen Sie die Verbindung wieder her und
versuchen Sie die Aktualisierung später erneut.</translation>
    </message>
</context>
</TS>
