<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ms_MY" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="42200">
        <source>Application update wizard</source>
        <translation>Wizard kemas kini aplikasi</translation>
    </message>
    <message id="42201">
        <source>Downloading files...</source>
        <translation>Memuat turun fail...</translation>
    </message>
    <message id="42202">
        <source>Upgrade completed!</source>
        <translation>Kemas kini selesai!</translation>
    </message>
    <message id="42203">
        <source>Current file</source>
        <translation>Fail semasa</translation>
    </message>
    <message id="42204">
        <source>All files</source>
        <translation>Semua fail</translation>
    </message>
    <message id="42205">
        <source>Downloading file from</source>
        <translation>Memuat turun fail dari</translation>
    </message>
    <message id="42206">
        <source>File size: %.1f Kb</source>
        <translation>Saiz fail: %.1f KB</translation>
    </message>
    <message id="42207">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Kadar pemindahan: %.1f KB/s</translation>
    </message>
    <message id="42208">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Anggaran masa berbaki: %d:%.2d:%.2d</translation>
    </message>
    <message id="42209">
        <source>Downloading %d of %d</source>
        <translation>Memuat turun %d daripada %d</translation>
    </message>
    <message id="42210">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Kemas kini %s telah berjaya diselesaikan.

Tekan butang OK untuk memulakan semula program.</translation>
    </message>
    <message id="42211">
        <source>Enter password</source>
        <translation>Masukkan kata laluan</translation>
    </message>
    <message id="42212">
        <source>User Name</source>
        <translation>Nama pengguna</translation>
    </message>
    <message id="42213">
        <source>Password</source>
        <translation>Kata laluan</translation>
    </message>
    <message id="42214">
        <source>&amp;Yes</source>
        <translation>&amp;Ya</translation>
    </message>
    <message id="42215">
        <source>&amp;No</source>
        <translation>&amp;Tidak</translation>
    </message>
    <message id="42216">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="42217">
        <source>&amp;Cancel</source>
        <translation>&amp;Batal</translation>
    </message>
    <message id="42218">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Seterusnya &gt;</translation>
    </message>
    <message id="42219">
        <source>&amp;Later</source>
        <translation>&amp;Kemudian</translation>
    </message>
    <message id="42220">
        <source>Warning</source>
        <translation>Amaran</translation>
    </message>
    <message id="42221">
        <source>Error</source>
        <translation>Ralat</translation>
    </message>
    <message id="42222">
        <source>Preparing. . .</source>
        <translation>Menyediakan. . .</translation>
    </message>
    <message id="42223">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Versi baharu %s telah dikeluarkan.
%s
Adakah anda mahu mengemas kini kepada versi terkini?</translation>
    </message>
    <message id="42224">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Tiada versi baharu ditemui. Anda sudah
menggunakan versi terkini program ini.</translation>
    </message>
    <message id="42225">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Fail yang mengandungi maklumat kemas kini tidak ditemui di laman pembangun.</translation>
    </message>
    <message id="42226">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Hos %s tidak dapat dicapai.

Sila semak sambungan Internet anda dan
cuba kemas kini semula kemudian.</translation>
    </message>
    <message id="42227">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Kemas kini belum selesai.
Adakah anda mahu membatalkan kemas kini?</translation>
    </message>
    <message id="42228">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Fail %s tidak ditemui atau tidak boleh dicapai.

Langkau fail ini dan teruskan kemas kini?</translation>
    </message>
    <message id="42229">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Akses kepada fail jauh &quot;%s&quot; dilindungi kata laluan.

Sila masukkan nama pengguna dan kata laluan (diterima selepas pendaftaran) untuk meneruskan kemas kini.</translation>
    </message>
    <message id="42230">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Sambungan dengan pelayan terputus.

Sila pulihkan sambungan dan cuba
kemas kini semula kemudian.</translation>
    </message>
</context>
</TS>
