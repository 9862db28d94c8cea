<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="id_ID" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="42150">
        <source>Application update wizard</source>
        <translation>Wizard pembaruan aplikasi</translation>
    </message>
    <message id="42151">
        <source>Downloading files...</source>
        <translation>Mengunduh berkas...</translation>
    </message>
    <message id="42152">
        <source>Upgrade completed!</source>
        <translation>Pembaruan selesai!</translation>
    </message>
    <message id="42153">
        <source>Current file</source>
        <translation>Berkas saat ini</translation>
    </message>
    <message id="42154">
        <source>All files</source>
        <translation>Semua berkas</translation>
    </message>
    <message id="42155">
        <source>Downloading file from</source>
        <translation>Mengunduh berkas dari</translation>
    </message>
    <message id="42156">
        <source>File size: %.1f Kb</source>
        <translation>Ukuran berkas: %.1f KB</translation>
    </message>
    <message id="42157">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Kecepatan transfer: %.1f KB/s</translation>
    </message>
    <message id="42158">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Perkiraan sisa waktu: %d:%.2d:%.2d</translation>
    </message>
    <message id="42159">
        <source>Downloading %d of %d</source>
        <translation>Mengunduh %d dari %d</translation>
    </message>
    <message id="42160">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>Pembaruan %s telah berhasil diselesaikan.

Tekan tombol OK untuk memulai ulang program.</translation>
    </message>
    <message id="42161">
        <source>Enter password</source>
        <translation>Masukkan kata sandi</translation>
    </message>
    <message id="42162">
        <source>User Name</source>
        <translation>Nama pengguna</translation>
    </message>
    <message id="42163">
        <source>Password</source>
        <translation>Kata sandi</translation>
    </message>
    <message id="42164">
        <source>&amp;Yes</source>
        <translation>&amp;Ya</translation>
    </message>
    <message id="42165">
        <source>&amp;No</source>
        <translation>&amp;Tidak</translation>
    </message>
    <message id="42166">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="42167">
        <source>&amp;Cancel</source>
        <translation>&amp;Batal</translation>
    </message>
    <message id="42168">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Berikutnya &gt;</translation>
    </message>
    <message id="42169">
        <source>&amp;Later</source>
        <translation>&amp;Nanti</translation>
    </message>
    <message id="42170">
        <source>Warning</source>
        <translation>Peringatan</translation>
    </message>
    <message id="42171">
        <source>Error</source>
        <translation>Kesalahan</translation>
    </message>
    <message id="42172">
        <source>Preparing. . .</source>
        <translation>Menyiapkan. . .</translation>
    </message>
    <message id="42173">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Versi baru %s telah dirilis.
%s
Apakah Anda ingin memperbarui ke versi terbaru?</translation>
    </message>
    <message id="42174">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Versi baru tidak ditemukan. Anda sudah
menggunakan versi terbaru program ini.</translation>
    </message>
    <message id="42175">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Berkas berisi informasi pembaruan tidak ditemukan di situs pengembang.</translation>
    </message>
    <message id="42176">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>Server %s tidak dapat dijangkau.

Periksa koneksi Internet Anda dan
coba perbarui lagi nanti.</translation>
    </message>
    <message id="42177">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>Pembaruan belum selesai.
Apakah Anda ingin membatalkan pembaruan?</translation>
    </message>
    <message id="42178">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Berkas %s tidak ditemukan atau tidak dapat diakses.

Lewati berkas ini dan lanjutkan pembaruan?</translation>
    </message>
    <message id="42179">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>Akses ke berkas jarak jauh &quot;%s&quot; dilindungi kata sandi.

Masukkan nama pengguna dan kata sandi (diterima setelah pendaftaran) untuk melanjutkan pembaruan.</translation>
    </message>
    <message id="42180">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>Koneksi ke server terputus.

Pulihkan koneksi dan coba
perbarui lagi nanti.</translation>
    </message>
</context>
</TS>
