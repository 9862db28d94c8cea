<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="42300">
        <source>Application update wizard</source>
        <translation>Uygulama güncelleme sihirbazı</translation>
    </message>
    <message id="42301">
        <source>Downloading files...</source>
        <translation>Dosyalar indiriliyor...</translation>
    </message>
    <message id="42302">
        <source>Upgrade completed!</source>
        <translation>Güncelleme tamamlandı!</translation>
    </message>
    <message id="42303">
        <source>Current file</source>
        <translation>Geçerli dosya</translation>
    </message>
    <message id="42304">
        <source>All files</source>
        <translation>Tüm dosyalar</translation>
    </message>
    <message id="42305">
        <source>Downloading file from</source>
        <translation>Dosyanın indirildiği yer</translation>
    </message>
    <message id="42306">
        <source>File size: %.1f Kb</source>
        <translation>Dosya boyutu: %.1f KB</translation>
    </message>
    <message id="42307">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Aktarım hızı: %.1f KB/s</translation>
    </message>
    <message id="42308">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Tahmini kalan süre: %d:%.2d:%.2d</translation>
    </message>
    <message id="42309">
        <source>Downloading %d of %d</source>
        <translation>İndiriliyor %d / %d</translation>
    </message>
    <message id="42310">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>%s güncellemesi başarıyla tamamlandı.

Programı yeniden başlatmak için Tamam düğmesine basın.</translation>
    </message>
    <message id="42311">
        <source>Enter password</source>
        <translation>Parolayı girin</translation>
    </message>
    <message id="42312">
        <source>User Name</source>
        <translation>Kullanıcı adı</translation>
    </message>
    <message id="42313">
        <source>Password</source>
        <translation>Parola</translation>
    </message>
    <message id="42314">
        <source>&amp;Yes</source>
        <translation>&amp;Evet</translation>
    </message>
    <message id="42315">
        <source>&amp;No</source>
        <translation>&amp;Hayır</translation>
    </message>
    <message id="42316">
        <source>&amp;OK</source>
        <translation>&amp;Tamam</translation>
    </message>
    <message id="42317">
        <source>&amp;Cancel</source>
        <translation>&amp;İptal</translation>
    </message>
    <message id="42318">
        <source>&amp;Next &gt;</source>
        <translation>&amp;İleri &gt;</translation>
    </message>
    <message id="42319">
        <source>&amp;Later</source>
        <translation>&amp;Sonra</translation>
    </message>
    <message id="42320">
        <source>Warning</source>
        <translation>Uyarı</translation>
    </message>
    <message id="42321">
        <source>Error</source>
        <translation>Hata</translation>
    </message>
    <message id="42322">
        <source>Preparing. . .</source>
        <translation>Hazırlanıyor. . .</translation>
    </message>
    <message id="42323">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>%s için yeni bir sürüm yayımlandı.
%s
En son sürüme güncellemek istiyor musunuz?</translation>
    </message>
    <message id="42324">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Daha yeni bir sürüm bulunamadı. Zaten bu
programın en son sürümünü kullanıyorsunuz.</translation>
    </message>
    <message id="42325">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Güncelleme bilgilerini içeren dosya geliştiricinin sitesinde bulunamadı.</translation>
    </message>
    <message id="42326">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>%s sunucusuna ulaşılamıyor.

Lütfen İnternet bağlantınızı denetleyin ve
güncellemeyi daha sonra yeniden deneyin.</translation>
    </message>
    <message id="42327">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Güncelleme tamamlanmadı.
Güncellemeyi iptal etmek istiyor musunuz?</translation>
    </message>
    <message id="42328">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>%s dosyası bulunamadı veya erişilemiyor.

Bu dosya atlanıp güncellemeye devam edilsin mi?</translation>
    </message>
    <message id="42329">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Uzak dosya &quot;%s&quot; parola korumalıdır.

Güncellemeye devam etmek için kullanıcı adınızı ve parolanızı (kayıttan sonra aldığınız) girin.</translation>
    </message>
    <message id="42330">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Uzak sunucuyla bağlantı kesildi.

Lütfen bağlantıyı yeniden kurun ve
güncellemeyi daha sonra deneyin.</translation>
    </message>
</context>
</TS>
