<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="et_EE" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41600">
        <source>Application update wizard</source>
        <translation>Programmi uuendamise viisard</translation>
    </message>
    <message id="41601">
        <source>Downloading files...</source>
        <translation>Failide allalaadimine...</translation>
    </message>
    <message id="41602">
        <source>Upgrade completed!</source>
        <translation>Uuendamine lõpetatud!</translation>
    </message>
    <message id="41603">
        <source>Current file</source>
        <translation>Praegune fail</translation>
    </message>
    <message id="41604">
        <source>All files</source>
        <translation>Kõik failid</translation>
    </message>
    <message id="41605">
        <source>Downloading file from</source>
        <translation>Faili allalaadimine asukohast</translation>
    </message>
    <message id="41606">
        <source>File size: %.1f Kb</source>
        <translation>Faili suurus: %.1f kB</translation>
    </message>
    <message id="41607">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Edastuskiirus: %.1f kB/s</translation>
    </message>
    <message id="41608">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Hinnanguline järelejäänud aeg: %d:%.2d:%.2d</translation>
    </message>
    <message id="41609">
        <source>Downloading %d of %d</source>
        <translation>Allalaadimine %d / %d</translation>
    </message>
    <message id="41610">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Programmi %s uuendamine õnnestus.

Programmi taaskäivitamiseks vajutage OK.</translation>
    </message>
    <message id="41611">
        <source>Enter password</source>
        <translation>Sisestage parool</translation>
    </message>
    <message id="41612">
        <source>User Name</source>
        <translation>Kasutajanimi</translation>
    </message>
    <message id="41613">
        <source>Password</source>
        <translation>Parool</translation>
    </message>
    <message id="41614">
        <source>&amp;Yes</source>
        <translation>&amp;Jah</translation>
    </message>
    <message id="41615">
        <source>&amp;No</source>
        <translation>&amp;Ei</translation>
    </message>
    <message id="41616">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41617">
        <source>&amp;Cancel</source>
        <translation>&amp;Loobu</translation>
    </message>
    <message id="41618">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Edasi &gt;</translation>
    </message>
    <message id="41619">
        <source>&amp;Later</source>
        <translation>&amp;Hiljem</translation>
    </message>
    <message id="41620">
        <source>Warning</source>
        <translation>Hoiatus</translation>
    </message>
    <message id="41621">
        <source>Error</source>
        <translation>Viga</translation>
    </message>
    <message id="41622">
        <source>Preparing. . .</source>
        <translation>Ettevalmistus. . .</translation>
    </message>
    <message id="41623">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Programmist %s on ilmunud uus versioon.
%s
Kas soovite uuendada uusimale versioonile?</translation>
    </message>
    <message id="41624">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Uuemat versiooni ei leitud. Kasutate juba
selle programmi uusimat versiooni.</translation>
    </message>
    <message id="41625">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Uuendusteabega faili ei leitud arendaja saidilt.</translation>
    </message>
    <message id="41626">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Server %s pole kättesaadav.

Kontrollige internetiühendust ja
proovige hiljem uuesti.</translation>
    </message>
    <message id="41627">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Uuendamine pole lõpetatud.
Kas soovite uuendamise katkestada?</translation>
    </message>
    <message id="41628">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Faili %s ei leitud või sellele puudub juurdepääs.

Kas jätta see fail vahele ja jätkata uuendamist?</translation>
    </message>
    <message id="41629">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Juurdepääs kaugfailile &quot;%s&quot; on parooliga kaitstud.

Uuendamise jätkamiseks sisestage kasutajanimi ja parool (saadud registreerimisel).</translation>
    </message>
    <message id="41630">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Ühendus serveriga katkes.

Taastage ühendus ja proovige
hiljem uuesti.</translation>
    </message>
</context>
</TS>
