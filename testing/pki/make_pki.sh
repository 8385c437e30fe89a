#!/bin/sh
# Makes a small test PKI in the folder given: a root CA, a sub CA that issues the signers
# (RSA 2048, P-256, P-384 and one that gets revoked), a delegated OCSP responder and one
# without the OCSP-signing purpose, a time-stamp authority, a CRL of the sub CA and OCSP
# responses for a good and a revoked signer. Everything is made here with the openssl tool;
# the keys are throwaway test keys.
#
#   make_pki.sh DIR       everything above
#   make_pki.sh DIR tls   only the root CA and two TLS server certificates issued by it:
#                         tls-server (IP 127.0.0.1, IP 127.0.0.2, DNS localhost) and tls-other
#                         (DNS other.example), each as .pem with its .key
set -eu
out=$1
mode=${2:-all}
mkdir -p "$out"
cd "$out"
# ca.cnf names its files after the CA it is run for, and a server certificate's names.
export CA_NAME=root
export SAN=DNS:unused

cat > ca.cnf <<'CNF'
[ca]
default_ca = ca_section
[ca_section]
dir = .
database = $dir/$ENV::CA_NAME.index
new_certs_dir = $dir/$ENV::CA_NAME.new
serial = $dir/$ENV::CA_NAME.serial
crlnumber = $dir/$ENV::CA_NAME.crlnumber
default_md = sha256
default_days = 3650
default_crl_days = 30
policy = policy_any
unique_subject = no
copy_extensions = none
[policy_any]
commonName = supplied
organizationName = optional
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[v3_ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[v3_signer]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[v3_ocsp]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = OCSPSigning
[v3_ocsp_noeku]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
[v3_tls]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $ENV::SAN
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[v3_tsa]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
extendedKeyUsage = critical,timeStamping
subjectKeyIdentifier = hash
CNF

newca() {
    mkdir -p "$1.new"
    : > "$1.index"
    echo "$2" > "$1.serial"
    echo 01 > "$1.crlnumber"
}

# key <name> <genpkey arguments...>
key() {
    n=$1
    shift
    openssl genpkey "$@" -out "$n.key" 2>/dev/null
}

# issue <ca> <name> <subject> <extension section>
issue() {
    openssl req -new -config ca.cnf -key "$2.key" -subj "$3" -out "$2.csr"
    CA_NAME=$1 openssl ca -batch -notext -config ca.cnf -cert "$1.pem" -keyfile "$1.key" \
        -extensions "$4" -in "$2.csr" -out "$2.pem" 2>/dev/null
    openssl x509 -in "$2.pem" -outform DER -out "$2.der"
}

key root -algorithm RSA -pkeyopt rsa_keygen_bits:2048
openssl req -new -x509 -config ca.cnf -extensions v3_ca -key root.key -days 3650 \
    -subj "/O=Quorvant Test/CN=Test Root CA" -out root.pem
openssl x509 -in root.pem -outform DER -out root.der
newca root 1000

if [ "$mode" = tls ]; then
    key tls-server -algorithm EC -pkeyopt ec_paramgen_curve:P-256
    SAN="IP:127.0.0.1,IP:127.0.0.2,DNS:localhost" \
        issue root tls-server "/O=Quorvant Test/CN=localhost" v3_tls
    key tls-other -algorithm EC -pkeyopt ec_paramgen_curve:P-256
    SAN="DNS:other.example" issue root tls-other "/O=Quorvant Test/CN=other.example" v3_tls
    exit 0
fi
key sub -algorithm EC -pkeyopt ec_paramgen_curve:P-256
issue root sub "/O=Quorvant Test/CN=Test Sub CA" v3_ca
newca sub 80F1
cat sub.pem root.pem > chain.pem

key rsa -algorithm RSA -pkeyopt rsa_keygen_bits:2048
issue sub rsa "/O=Quorvant Test/CN=RSA Signer" v3_signer
key p256 -algorithm EC -pkeyopt ec_paramgen_curve:P-256
issue sub p256 "/O=Quorvant Test/CN=P-256 Signer" v3_signer
key p384 -algorithm EC -pkeyopt ec_paramgen_curve:P-384
issue sub p384 "/O=Quorvant Test/CN=P-384 Signer" v3_signer
key revoked -algorithm EC -pkeyopt ec_paramgen_curve:P-256
issue sub revoked "/O=Quorvant Test/CN=Revoked Signer" v3_signer
key responder -algorithm EC -pkeyopt ec_paramgen_curve:P-256
issue sub responder "/O=Quorvant Test/CN=Test OCSP Responder" v3_ocsp
key noeku -algorithm EC -pkeyopt ec_paramgen_curve:P-256
issue sub noeku "/O=Quorvant Test/CN=Test Responder Without Purpose" v3_ocsp_noeku
key tsa -algorithm RSA -pkeyopt rsa_keygen_bits:2048
issue root tsa "/O=Quorvant Test/CN=Test TSA" v3_tsa

# Private keys as PKCS #8 DER for the program.
for n in rsa p256 p384 tsa sub revoked; do
    openssl pkcs8 -topk8 -nocrypt -in "$n.key" -outform DER -out "$n.p8"
done

CA_NAME=sub openssl ca -config ca.cnf -cert sub.pem -keyfile sub.key -revoke revoked.pem \
    -crl_reason keyCompromise 2>/dev/null
CA_NAME=sub openssl ca -config ca.cnf -cert sub.pem -keyfile sub.key -gencrl -out sub.crl.pem \
    2>/dev/null
openssl crl -in sub.crl.pem -outform DER -out sub.crl

# OCSP requests and responses from files, no server.
for n in p256 revoked; do
    openssl ocsp -issuer sub.pem -cert "$n.pem" -no_nonce -reqout "$n.ocspreq" >/dev/null
    openssl ocsp -index sub.index -CA sub.pem -rsigner sub.pem -rkey sub.key -ndays 7 \
        -reqin "$n.ocspreq" -respout "$n.ca.ocsp" >/dev/null 2>&1
    openssl ocsp -index sub.index -CA sub.pem -rsigner responder.pem -rkey responder.key \
        -ndays 7 -reqin "$n.ocspreq" -respout "$n.delegated.ocsp" >/dev/null 2>&1
    openssl ocsp -index sub.index -CA sub.pem -rsigner noeku.pem -rkey noeku.key -ndays 7 \
        -reqin "$n.ocspreq" -respout "$n.noeku.ocsp" >/dev/null 2>&1
done

cat > tsa.cnf <<'CNF'
[tsa]
default_tsa = tsa_section
[tsa_section]
dir = .
serial = $dir/tsa.serial
signer_cert = $dir/tsa.pem
signer_key = $dir/tsa.key
signer_digest = sha256
certs = $dir/root.pem
default_policy = 1.3.6.1.4.1.99999.1
other_policies = 1.3.6.1.4.1.99999.2
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
echo 01 > tsa.serial
