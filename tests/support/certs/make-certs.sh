#!/bin/sh
# Regenerates the certificates the in-process HTTPS test service presents:
#   ca.pem                       the test CA that test routing trusts (its key is thrown away)
#   server.pem / server.key      signed by the test CA for every host name the tests route
#   stranger.pem / stranger.key  self-signed with the same names, so a client must refuse it
# The output is committed; run this again only to change names or algorithms.
set -eu
cd "$(dirname "$0")"

days=36525  # 100 years: the suite must not start failing on a calendar date
names="DNS:desktop.quorvane.com,DNS:canary.quorvane.com,DNS:localhost,IP:127.0.0.1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout "$work/ca.key" -out ca.pem -days "$days" -subj "/CN=Tavra Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout server.key -out "$work/server.csr" -subj "/CN=desktop.quorvane.com"
cat > "$work/server.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=$names
EXT
openssl x509 -req -in "$work/server.csr" -CA ca.pem -CAkey "$work/ca.key" -set_serial 2 \
  -days "$days" -extfile "$work/server.ext" -out server.pem

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout stranger.key -out stranger.pem -days "$days" -subj "/CN=desktop.quorvane.com" \
  -addext "basicConstraints=critical,CA:FALSE" \
  -addext "extendedKeyUsage=serverAuth" \
  -addext "subjectAltName=$names"
