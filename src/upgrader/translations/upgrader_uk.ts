<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41650">
        <source>Application update wizard</source>
        <translation>Майстер оновлення програми</translation>
    </message>
    <message id="41651">
        <source>Downloading files...</source>
        <translation>Завантаження файлів...</translation>
    </message>
    <message id="41652">
        <source>Upgrade completed!</source>
        <translation>Оновлення завершено!</translation>
    </message>
    <message id="41653">
        <source>Current file</source>
        <translation>Поточний файл</translation>
    </message>
    <message id="41654">
        <source>All files</source>
        <translation>Усі файли</translation>
    </message>
    <message id="41655">
        <source>Downloading file from</source>
        <translation>Завантаження файлу з</translation>
    </message>
    <message id="41656">
        <source>File size: %.1f Kb</source>
        <translation>Розмір файлу: %.1f Кб</translation>
    </message>
    <message id="41657">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Швидкість передачі: %.1f Кб/с</translation>
    </message>
    <message id="41658">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Залишилось часу: %d:%.2d:%.2d</translation>
    </message>
    <message id="41659">
        <source>Downloading %d of %d</source>
        <translation>Завантаження %d з %d</translation>
    </message>
    <message id="41660">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Оновлення %s успішно завершено.

Натисніть кнопку OK, щоб перезапустити програму.</translation>
    </message>
    <message id="41661">
        <source>Enter password</source>
        <translation>Введіть пароль</translation>
    </message>
    <message id="41662">
        <source>User Name</source>
        <translation>Ім&#x27;я користувача</translation>
    </message>
    <message id="41663">
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message id="41664">
        <source>&amp;Yes</source>
        <translation>&amp;Так</translation>
    </message>
    <message id="41665">
        <source>&amp;No</source>
        <translation>&amp;Ні</translation>
    </message>
    <message id="41666">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41667">
        <source>&amp;Cancel</source>
        <translation>&amp;Скасувати</translation>
    </message>
    <message id="41668">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Далі &gt;</translation>
    </message>
    <message id="41669">
        <source>&amp;Later</source>
        <translation>&amp;Пізніше</translation>
    </message>
    <message id="41670">
        <source>Warning</source>
        <translation>Попередження</translation>
    </message>
    <message id="41671">
        <source>Error</source>
        <translation>Помилка</translation>
    </message>
    <message id="41672">
        <source>Preparing. . .</source>
        <translation>Підготовка. . .</translation>
    </message>
    <message id="41673">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Вийшла нова версія %s.
%s
Бажаєте оновити програму до останньої версії?</translation>
    </message>
    <message id="41674">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Нову версію не знайдено. Ви вже
користуєтеся останньою версією цієї програми.</translation>
    </message>
    <message id="41675">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Файл з інформацією про оновлення не знайдено на сайті розробника.</translation>
    </message>
    <message id="41676">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Сервер %s недоступний.

Перевірте підключення до Інтернету та
повторіть оновлення пізніше.</translation>
    </message>
    <message id="41677">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Оновлення не завершено.
Перервати оновлення?</translation>
    </message>
    <message id="41678">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Файл %s не знайдено або він недоступний.

Пропустити цей файл і продовжити оновлення?</translation>
    </message>
    <message id="41679">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Доступ до віддаленого файлу &quot;%s&quot; захищено паролем.

Введіть ім&#x27;я користувача та пароль (отримані під час реєстрації), щоб продовжити оновлення.</translation>
    </message>
    <message id="41680">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>З&#x27;єднання з віддаленим сервером втрачено.

Відновіть з&#x27;єднання та повторіть
оновлення пізніше.</translation>
    </message>
</context>
</TS>
