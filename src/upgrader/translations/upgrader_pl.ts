<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41700">
        <source>Application update wizard</source>
        <translation>Kreator aktualizacji programu</translation>
    </message>
    <message id="41701">
        <source>Downloading files...</source>
        <translation>Pobieranie plików...</translation>
    </message>
    <message id="41702">
        <source>Upgrade completed!</source>
        <translation>Aktualizacja zakończona!</translation>
    </message>
    <message id="41703">
        <source>Current file</source>
        <translation>Bieżący plik</translation>
    </message>
    <message id="41704">
        <source>All files</source>
        <translation>Wszystkie pliki</translation>
    </message>
    <message id="41705">
        <source>Downloading file from</source>
        <translation>Pobieranie pliku z</translation>
    </message>
    <message id="41706">
        <source>File size: %.1f Kb</source>
        <translation>Rozmiar pliku: %.1f KB</translation>
    </message>
    <message id="41707">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Szybkość transferu: %.1f KB/s</translation>
    </message>
    <message id="41708">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Szacowany pozostały czas: %d:%.2d:%.2d</translation>
    </message>
    <message id="41709">
        <source>Downloading %d of %d</source>
        <translation>Pobieranie %d z %d</translation>
    </message>
    <message id="41710">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Aktualizacja programu %s zakończyła się pomyślnie.

Naciśnij OK, aby ponownie uruchomić program.</translation>
    </message>
    <message id="41711">
        <source>Enter password</source>
        <translation>Wprowadź hasło</translation>
    </message>
    <message id="41712">
        <source>User Name</source>
        <translation>Nazwa użytkownika</translation>
    </message>
    <message id="41713">
        <source>Password</source>
        <translation>Hasło</translation>
    </message>
    <message id="41714">
        <source>&amp;Yes</source>
        <translation>&amp;Tak</translation>
    </message>
    <message id="41715">
        <source>&amp;No</source>
        <translation>&amp;Nie</translation>
    </message>
    <message id="41716">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41717">
        <source>&amp;Cancel</source>
        <translation>&amp;Anuluj</translation>
    </message>
    <message id="41718">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Dalej &gt;</translation>
    </message>
    <message id="41719">
        <source>&amp;Later</source>
        <translation>&amp;Później</translation>
    </message>
    <message id="41720">
        <source>Warning</source>
        <translation>Ostrzeżenie</translation>
    </message>
    <message id="41721">
        <source>Error</source>
        <translation>Błąd</translation>
    </message>
    <message id="41722">
        <source>Preparing. . .</source>
        <translation>Przygotowywanie. . .</translation>
    </message>
    <message id="41723">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Wydano nowszą wersję programu %s.
%s
Czy chcesz zaktualizować do najnowszej wersji?</translation>
    </message>
    <message id="41724">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Nie znaleziono nowszej wersji. Używasz już
najnowszej wersji tego programu.</translation>
    </message>
    <message id="41725">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Na stronie producenta nie znaleziono pliku z informacjami o aktualizacji.</translation>
    </message>
    <message id="41726">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Serwer %s jest nieosiągalny.

Sprawdź połączenie z Internetem i
spróbuj zaktualizować później.</translation>
    </message>
    <message id="41727">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Aktualizacja nie została zakończona.
Czy chcesz ją przerwać?</translation>
    </message>
    <message id="41728">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Nie znaleziono pliku %s lub jest on niedostępny.

Pominąć ten plik i kontynuować aktualizację?</translation>
    </message>
    <message id="41729">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Dostęp do zdalnego pliku &quot;%s&quot; jest chroniony hasłem.

Wprowadź nazwę użytkownika i hasło (otrzymane po rejestracji), aby kontynuować aktualizację.</translation>
    </message>
    <message id="41730">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Utracono połączenie z serwerem.

Przywróć połączenie i spróbuj
zaktualizować później.</translation>
    </message>
</context>
</TS>
