#!/bin/sh
# Makes the signing fixtures of the package signature tests in the folder $1: a test CA
# and a second, unknown CA; the expected signer, another signer of the same CA, a signer
# of the unknown CA and one whose certificate has expired; each with its key. One signer
# of the test CA has an RSA key (the digests an EC key cannot sign with).
set -eu
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }
ca() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -subj "/CN=$1" -days 3650 2>/dev/null
}
request() { key "$1"; openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null; }
signer() {
  request "$1"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" -days 365 2>/dev/null
}
ca test-ca
ca unknown-ca
signer signer test-ca
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa-signer.key 2>/dev/null
openssl req -new -key rsa-signer.key -out rsa-signer.csr -subj "/CN=rsa-signer" 2>/dev/null
openssl x509 -req -in rsa-signer.csr -CA test-ca.pem -CAkey test-ca.key -CAcreateserial -out rsa-signer.pem -days 365 2>/dev/null
signer other test-ca
signer stranger unknown-ca
# A certificate whose dates lie in the past needs the CA command.
request expired
mkdir -p db
: > db/index.txt
echo 01 > db/serial
cat > ca.cnf <<'CNF'
[ca]
default_ca = test
[test]
database = db/index.txt
serial = db/serial
new_certs_dir = db
default_md = sha256
policy = any
[any]
commonName = supplied
CNF
openssl ca -batch -config ca.cnf -cert test-ca.pem -keyfile test-ca.key -in expired.csr -out expired.pem \
  -startdate 20200101000000Z -enddate 20210101000000Z -notext 2>/dev/null
# Revocation lists of the test CA: one that revokes the signer "revoked" (a certificate of
# the test CA like the expected one), one that revokes nothing, and one long outdated.
signer revoked test-ca
openssl ca -config ca.cnf -cert test-ca.pem -keyfile test-ca.key -gencrl -crldays 30 -out clean.crl 2>/dev/null
openssl ca -config ca.cnf -cert test-ca.pem -keyfile test-ca.key -revoke revoked.pem 2>/dev/null
openssl ca -config ca.cnf -cert test-ca.pem -keyfile test-ca.key -gencrl -crldays 30 -out revoked.crl 2>/dev/null
openssl ca -config ca.cnf -cert test-ca.pem -keyfile test-ca.key -gencrl -crl_lastupdate 20200101000000Z \
  -crl_nextupdate 20210101000000Z -out outdated.crl 2>/dev/null
