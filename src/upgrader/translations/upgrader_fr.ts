<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>Upgrader</name>
    <message id="41150">
        <source>Application update wizard</source>
        <translation>Assistant de mise à jour</translation>
    </message>
    <message id="41151">
        <source>Downloading files...</source>
        <translation>Téléchargement des fichiers...</translation>
    </message>
    <message id="41152">
        <source>Upgrade completed!</source>
        <translation>Mise à jour terminée !</translation>
    </message>
    <message id="41153">
        <source>Current file</source>
        <translation>Fichier en cours</translation>
    </message>
    <message id="41154">
        <source>All files</source>
        <translation>Tous les fichiers</translation>
    </message>
    <message id="41155">
        <source>Downloading file from</source>
        <translation>Téléchargement depuis</translation>
    </message>
    <message id="41156">
        <source>File size: %.1f Kb</source>
        <translation>Taille du fichier : %.1f Ko</translation>
    </message>
    <message id="41157">
        <source>Transfer rate: %.1f Kb/s</source>
        <translation>Débit : %.1f Ko/s</translation>
    </message>
    <message id="41158">
        <source>Estimated time left: %d:%.2d:%.2d</source>
        <translation>Temps restant estimé : %d:%.2d:%.2d</translation>
    </message>
    <message id="41159">
        <source>Downloading %d of %d</source>
        <translation>Téléchargement %d sur %d</translation>
    </message>
    <message id="41160">
        <source>The update of %s has been successfully completed.

Press the OK button to restart program.</source>
        <translation>La mise à jour de %s s&#x27;est terminée avec succès.

Cliquez sur OK pour redémarrer le programme.</translation>
    </message>
    <message id="41161">
        <source>Enter password</source>
        <translation>Entrez le mot de passe</translation>
    </message>
    <message id="41162">
        <source>User Name</source>
        <translation>Nom d&#x27;utilisateur</translation>
    </message>
    <message id="41163">
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message id="41164">
        <source>&amp;Yes</source>
        <translation>&amp;Oui</translation>
    </message>
    <message id="41165">
        <source>&amp;No</source>
        <translation>&amp;Non</translation>
    </message>
    <message id="41166">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="41167">
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message id="41168">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Suivant &gt;</translation>
    </message>
    <message id="41169">
        <source>&amp;Later</source>
        <translation>&amp;Plus tard</translation>
    </message>
    <message id="41170">
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message id="41171">
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message id="41172">
        <source>Preparing. . .</source>
        <translation>Préparation. . .</translation>
    </message>
    <message id="41173">
        <source>A newer version of %s was released.
%s
Do you want to update your version with the latest one?</source>
        <translation>Une nouvelle version de %s est disponible.
%s
Voulez-vous mettre à jour vers la dernière version ?</translation>
    </message>
    <message id="41174">
        <source>Newer version not found. You actually are
using most recent version of this program.</source>
        <translation>Aucune nouvelle version trouvée. Vous utilisez
déjà la version la plus récente de ce programme.</translation>
    </message>
    <message id="41175">
        <source>File which contains upgrade information was not found on developer&#x27;s site.</source>
        <translation>Le fichier d&#x27;informations de mise à jour est introuvable sur le site du développeur.</translation>
    </message>
    <message id="41176">
        <source>Host %s unreachable.

Please check your Internet connection and
try to upgrade this software again later.</source>
        <translation>L&#x27;hôte %s est injoignable.

Vérifiez votre connexion Internet et
réessayez la mise à jour plus tard.</translation>
    </message>
    <message id="41177">
        <source>The update is not completed.
Would you like to abort upgrading?</source>
        <translation>La mise à jour n&#x27;est pas terminée.
Voulez-vous l&#x27;abandonner ?</translation>
    </message>
    <message id="41178">
        <source>File %s not found or inaccessible.

Try to skip this file and continue upgrade?</source>
        <translation>Le fichier %s est introuvable ou inaccessible.

Ignorer ce fichier et poursuivre la mise à jour ?</translation>
    </message>
    <message id="41179">
        <source>Access to remote file &quot;%s&quot; is password protected.

Please enter your username and password (received after registration) to continue software upgrade.</source>
        <translation>L&#x27;accès au fichier distant &quot;%s&quot; est protégé par mot de passe.

Entrez votre nom d&#x27;utilisateur et votre mot de passe (reçus lors de l&#x27;enregistrement) pour poursuivre la mise à jour.</translation>
    </message>
    <message id="41180">
        <source>Connection with remote server lost.

Please restore connection and try to
upgrade this software again later.</source>
        <translation>La connexion avec le serveur distant a été perdue.

Rétablissez la connexion et réessayez
la mise à jour plus tard.</translation>
    </message>
</context>
</TS>
