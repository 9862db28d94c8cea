<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fi_FI" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41550">
        <source>Application update wizard</source>
        <translation>Ohjelman päivitysavustaja</translation>
    </message>
    <message id="41551">
        <source>Downloading files...</source>
        <translation>Ladataan tiedostoja...</translation>
    </message>
    <message id="41552">
        <source>Upgrade completed!</source>
        <translation>Päivitys valmis!</translation>
    </message>
    <message id="41553">
        <source>Current file</source>
        <translation>Nykyinen tiedosto</translation>
    </message>
    <message id="41554">
        <source>All files</source>
        <translation>Kaikki tiedostot</translation>
    </message>
    <message id="41555">
        <source>Downloading file from</source>
        <translation>Ladataan tiedostoa osoitteesta</translation>
    </message>
    <message id="41556">
        <source>File size: %.1f Kb</source>
        <translation>Tiedoston koko: %.1f kt</translation>
    </message>
    <message id="41557">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Siirtonopeus: %.1f kt/s</translation>
    </message>
    <message id="41558">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Arvioitu jäljellä oleva aika: %d:%.2d:%.2d</translation>
    </message>
    <message id="41559">
        <source>Downloading %d of %d</source>
        <translation>Ladataan %d / %d</translation>
    </message>
    <message id="41560">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Ohjelman %s päivitys on valmis.

Käynnistä ohjelma uudelleen valitsemalla OK.</translation>
    </message>
    <message id="41561">
        <source>Enter password</source>
        <translation>Anna salasana</translation>
    </message>
    <message id="41562">
        <source>User Name</source>
        <translation>Käyttäjätunnus</translation>
    </message>
    <message id="41563">
        <source>Password</source>
        <translation>Salasana</translation>
    </message>
    <message id="41564">
        <source>&amp;Yes</source>
        <translation>&amp;Kyllä</translation>
    </message>
    <message id="41565">
        <source>&amp;No</source>
        <translation>&amp;Ei</translation>
    </message>
    <message id="41566">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41567">
        <source>&amp;Cancel</source>
        <translation>&amp;Peruuta</translation>
    </message>
    <message id="41568">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Seuraava &gt;</translation>
    </message>
    <message id="41569">
        <source>&amp;Later</source>
        <translation>&amp;Myöhemmin</translation>
    </message>
    <message id="41570">
        <source>Warning</source>
        <translation>Varoitus</translation>
    </message>
    <message id="41571">
        <source>Error</source>
        <translation>Virhe</translation>
    </message>
    <message id="41572">
        <source>Preparing. . .</source>
        <translation>Valmistellaan. . .</translation>
    </message>
    <message id="41573">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Ohjelmasta %s on julkaistu uusi versio.
%s
Haluatko päivittää uusimpaan versioon?</translation>
    </message>
    <message id="41574">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Uudempaa versiota ei löytynyt. Käytät jo
tämän ohjelman uusinta versiota.</translation>
    </message>
    <message id="41575">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Päivitystiedot sisältävää tiedostoa ei löytynyt kehittäjän sivustolta.</translation>
    </message>
    <message id="41576">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Palvelinta %s ei tavoiteta.

Tarkista Internet-yhteys ja
yritä päivitystä myöhemmin uudelleen.</translation>
    </message>
    <message id="41577">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Päivitys on kesken.
Haluatko keskeyttää päivityksen?</translation>
    </message>
    <message id="41578">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Tiedostoa %s ei löydy tai siihen ei päästä.

Ohitetaanko tiedosto ja jatketaanko päivitystä?</translation>
    </message>
    <message id="41579">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Etätiedosto &quot;%s&quot; on suojattu salasanalla.

Jatka päivitystä antamalla käyttäjätunnus ja salasana (saatu rekisteröinnin yhteydessä).</translation>
    </message>
    <message id="41580">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Yhteys palvelimeen katkesi.

Palauta yhteys ja yritä
päivitystä myöhemmin uudelleen.</translation>
    </message>
</context>
</TS>
