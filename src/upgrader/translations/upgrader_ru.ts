<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41050">
        <source>Application update wizard</source>
        <translation>Мастер обновления программы</translation>
    </message>
    <message id="41051">
        <source>Downloading files...</source>
        <translation>Загрузка файлов...</translation>
    </message>
    <message id="41052">
        <source>Upgrade completed!</source>
        <translation>Обновление завершено!</translation>
    </message>
    <message id="41053">
        <source>Current file</source>
        <translation>Текущий файл</translation>
    </message>
    <message id="41054">
        <source>All files</source>
        <translation>Все файлы</translation>
    </message>
    <message id="41055">
        <source>Downloading file from</source>
        <translation>Загрузка файла с</translation>
    </message>
    <message id="41056">
        <source>File size: %.1f Kb</source>
        <translation>Размер файла: %.1f Кб</translation>
    </message>
    <message id="41057">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Скорость передачи: %.1f Кб/с</translation>
    </message>
    <message id="41058">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Осталось времени: %d:%.2d:%.2d</translation>
    </message>
    <message id="41059">
        <source>Downloading %d of %d</source>
        <translation>Загрузка %d из %d</translation>
    </message>
    <message id="41060">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Обновление %s успешно завершено.

Нажмите кнопку OK, чтобы перезапустить программу.</translation>
    </message>
    <message id="41061">
        <source>Enter password</source>
        <translation>Введите пароль</translation>
    </message>
    <message id="41062">
        <source>User Name</source>
        <translation>Имя пользователя</translation>
    </message>
    <message id="41063">
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message id="41064">
        <source>&amp;Yes</source>
        <translation>&amp;Да</translation>
    </message>
    <message id="41065">
        <source>&amp;No</source>
        <translation>&amp;Нет</translation>
    </message>
    <message id="41066">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41067">
        <source>&amp;Cancel</source>
        <translation>&amp;Отмена</translation>
    </message>
    <message id="41068">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Далее &gt;</translation>
    </message>
    <message id="41069">
        <source>&amp;Later</source>
        <translation>&amp;Позже</translation>
    </message>
    <message id="41070">
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message id="41071">
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message id="41072">
        <source>Preparing. . .</source>
        <translation>Подготовка. . .</translation>
    </message>
    <message id="41073">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Вышла новая версия %s.
%s
Хотите обновить программу до последней версии?</translation>
    </message>
    <message id="41074">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Новая версия не найдена. Вы уже
используете последнюю версию этой программы.</translation>
    </message>
    <message id="41075">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Файл с информацией об обновлении не найден на сайте разработчика.</translation>
    </message>
    <message id="41076">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Сервер %s недоступен.

Проверьте подключение к Интернету и
повторите обновление позже.</translation>
    </message>
    <message id="41077">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Обновление не завершено.
Прервать обновление?</translation>
    </message>
    <message id="41078">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Файл %s не найден или недоступен.

Пропустить этот файл и продолжить обновление?</translation>
    </message>
    <message id="41079">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Доступ к удалённому файлу &quot;%s&quot; защищён паролем.

Введите имя пользователя и пароль (полученные при регистрации), чтобы продолжить обновление.</translation>
    </message>
    <message id="41080">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Соединение с удалённым сервером потеряно.

Восстановите соединение и повторите
обновление позже.</translation>
    </message>
</context>
</TS>
