// WinINet trusts the roots of the system's store only: the test CA goes into
// the current user's trusted roots.
#include "tests/support/trusted_ca.h"

// windows.h first: wincrypt.h builds on its types.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <vector>

namespace tovrel::fakes {

namespace {

// The certificate of the PEM file at path, DER-encoded; empty when there is
// none.
std::vector<BYTE> certificateFromPem(const std::string& path) {
    std::string pem;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) pem.append(buffer, n);
        std::fclose(file);
    }
    DWORD size = 0;
    if (pem.empty() ||
        CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                             nullptr, &size, nullptr, nullptr) == FALSE) {
        return {};
    }
    std::vector<BYTE> der(size);
    if (CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                             der.data(), &size, nullptr, nullptr) == FALSE) {
        return {};
    }
    der.resize(size);
    return der;
}

}  // namespace

// The PEM certificate in caFile goes into the current user's trusted roots, in
// place of the one added before; an empty caFile removes that one. The store
// is left alone when the certificate is already the one added: WinINet's
// chain checks read the roots on their own schedule, and a root taken out and
// put back in between could be missing from a check.
void trustTestCa(const std::string& caFile) {
    static std::vector<BYTE> added;
    const std::vector<BYTE> wanted =
        caFile.empty() ? std::vector<BYTE>{} : certificateFromPem(caFile);
    if (wanted == added) return;
    HCERTSTORE store = CertOpenSystemStoreA(0, "ROOT");
    if (store == nullptr) return;
    if (!added.empty()) {
        PCCERT_CONTEXT found = CertCreateCertificateContext(X509_ASN_ENCODING, added.data(),
                                                            static_cast<DWORD>(added.size()));
        if (found != nullptr) {
            PCCERT_CONTEXT held = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                             CERT_FIND_EXISTING, found, nullptr);
            if (held != nullptr) CertDeleteCertificateFromStore(held);
            CertFreeCertificateContext(found);
        }
        added.clear();
    }
    if (!wanted.empty() &&
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, wanted.data(),
                                         static_cast<DWORD>(wanted.size()),
                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE) {
        added = wanted;
    }
    CertCloseStore(store, 0);
}

}  // namespace tovrel::fakes
