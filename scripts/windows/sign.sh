#!/usr/bin/env bash
# Authenticode signatures on the Windows files a seller gets: every program
# and library, the installer and its uninstaller. Without them Windows warns
# of an unknown publisher, and Smart App Control may block the programs.
#
#   bash scripts/windows/sign.sh FILE...            sign each file in place with the
#       maker's certificate; without one, sign nothing and say so
#   bash scripts/windows/sign.sh --verify FILE...   check each file's signature
#   bash scripts/windows/sign.sh --test-certificate DIR
#       make an authority and a code-signing certificate for one test run in
#       DIR, and print the variables below for it (shell syntax)
#
# The maker's certificate, from the environment:
#   KESTRUM_SIGN_PKCS12         a PKCS#12 file (.pfx, .p12): the code-signing
#                               certificate, its chain and its private key; or
#   KESTRUM_SIGN_CERT           the certificate with its chain (PEM or DER) and
#   KESTRUM_SIGN_KEY            its private key (PEM or DER)
#   KESTRUM_SIGN_PASSWORD_FILE  a file whose first line is the key's password
#                               (unset: the key has none)
#   KESTRUM_SIGN_TIMESTAMP      an RFC 3161 time-stamp server's address, so the
#                               signatures stay valid after the certificate expires
#   KESTRUM_SIGN_CAFILE         the authorities --verify trusts (default: the system's)
set -euo pipefail

Signing() {  # whether a maker's certificate is given
  [ -n "${KESTRUM_SIGN_PKCS12:-}" ] || [ -n "${KESTRUM_SIGN_CERT:-}" ]
}

NeedTool() {
  command -v osslsigncode >/dev/null && return
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends osslsigncode >/dev/null
}

Sign() {
  if ! Signing; then
    echo "not signed (no maker's certificate: KESTRUM_SIGN_PKCS12, or KESTRUM_SIGN_CERT and KESTRUM_SIGN_KEY)" >&2
    return 0
  fi
  NeedTool
  local with=()
  if [ -n "${KESTRUM_SIGN_PKCS12:-}" ]; then
    with=(-pkcs12 "$KESTRUM_SIGN_PKCS12")
  else
    [ -n "${KESTRUM_SIGN_KEY:-}" ] || { echo "KESTRUM_SIGN_CERT is given without KESTRUM_SIGN_KEY" >&2; return 1; }
    with=(-certs "$KESTRUM_SIGN_CERT" -key "$KESTRUM_SIGN_KEY")
  fi
  [ -z "${KESTRUM_SIGN_PASSWORD_FILE:-}" ] || with+=(-readpass "$KESTRUM_SIGN_PASSWORD_FILE")
  [ -z "${KESTRUM_SIGN_TIMESTAMP:-}" ] || with+=(-ts "$KESTRUM_SIGN_TIMESTAMP")
  local f
  for f in "$@"; do
    # Beside the file, then over it: a failed signing leaves the file as it was.
    rm -f "$f.signing"
    if ! osslsigncode sign "${with[@]}" -h sha256 -n "Kestrum mover" -i "https://kestrum.example.com" \
      -in "$f" -out "$f.signing" >"$f.signing.log" 2>&1; then
      cat "$f.signing.log" >&2
      rm -f "$f.signing" "$f.signing.log"
      echo "could not sign $f" >&2
      return 1
    fi
    rm -f "$f.signing.log"
    mv -f "$f.signing" "$f"
  done
}

Verify() {
  NeedTool
  local trust=()
  [ -z "${KESTRUM_SIGN_CAFILE:-}" ] || trust=(-CAfile "$KESTRUM_SIGN_CAFILE")
  local f out bad=0
  for f in "$@"; do
    if ! out=$(osslsigncode verify "${trust[@]}" -in "$f" 2>&1) || ! grep -q "Signature verification: ok" <<<"$out"; then
      echo "$f: no valid signature" >&2
      grep -i -E "error|fail|verification" <<<"$out" | head -5 >&2 || true
      bad=1
    fi
  done
  return $bad
}

TestCertificate() {
  local dir=$1
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  (
    cd "$dir"
    openssl req -x509 -newkey rsa:3072 -nodes -keyout authority.key -out authority.pem -days 2 -sha256 \
      -subj "/CN=Kestrum test authority" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:3072 -nodes -keyout signer.key -out signer.csr -subj "/O=Kestrum/CN=Kestrum test signer" \
      2>/dev/null
    printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
      >signer.ext
    openssl x509 -req -in signer.csr -CA authority.pem -CAkey authority.key -CAcreateserial -days 2 -sha256 \
      -extfile signer.ext -out signer.pem 2>/dev/null
    # As a maker's certificate usually comes: one PKCS#12 file with a password.
    head -c 18 /dev/urandom | base64 >password
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile authority.pem -passout file:password \
      -out signer.p12
    rm -f signer.csr signer.ext signer.key authority.key authority.srl
  )
  printf 'export KESTRUM_SIGN_PKCS12=%q KESTRUM_SIGN_PASSWORD_FILE=%q KESTRUM_SIGN_CAFILE=%q\n' \
    "$dir/signer.p12" "$dir/password" "$dir/authority.pem"
}

case ${1:-} in
  --verify) shift; Verify "$@" ;;
  --test-certificate) TestCertificate "${2:?the folder}" ;;
  --signing) Signing ;;
  -*) echo "usage: $0 [--verify] FILE... | --test-certificate DIR" >&2; exit 2 ;;
  *) Sign "$@" ;;
esac
