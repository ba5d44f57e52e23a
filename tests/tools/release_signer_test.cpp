// Signing releases: the signature of either build verifies with the
// updater's check, for keys in both forms openssl writes; other keys and
// unreadable key files are refused with their cause.
#include "publish/release_signer.h"

#include <gtest/gtest.h>

#include "client_folder.h"
#include "manifest/release_signature.h"
#include "publish/private_key_pem.h"
#include "test_keys.h"

namespace {

const int64_t kTime = 1500000000;
// openssl ecparam -name prime256v1 -genkey -noout, and its public half.
const char kSec1PrivateKey[] =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEIA81qG8g5s+ayebSu8NhIiAJTnEWOFYirkrTle3TWyqAoAoGCCqGSM49\n"
    "AwEHoUQDQgAE0xnKqcTAEAxytg6v8Bgu4J+dJf+8M56dk7y+4YuRrVnl6iReg6N/\n"
    "Kiwq85S6mE8s5c0klpucPVb8KmzsORXQlA==\n"
    "-----END EC PRIVATE KEY-----\n";
const char kSec1PublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE0xnKqcTAEAxytg6v8Bgu4J+dJf+8\n"
    "M56dk7y+4YuRrVnl6iReg6N/Kiwq85S6mE8s5c0klpucPVb8KmzsORXQlA==\n"
    "-----END PUBLIC KEY-----\n";
// openssl genpkey on the curve P-384.
const char kP384PrivateKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDDVSWcxZ8LvCJWD+KC4\n"
    "ebEngRSoYnPRIIv1/zaARu2hgZDKRkmz0HM83RmfOZfdkDahZANiAASTH8KnDipN\n"
    "0kQkd49FIlHskEw9MjDTlaMjn8tTQ3g20I2rJodufvmA3V/wHBW+uO5HIal7G54C\n"
    "y6Po6RlMlHKwiVRRrfypR2WRfEGSlwwDh4C7mal/pHNslf8L+T5OVT0=\n"
    "-----END PRIVATE KEY-----\n";

class ReleaseSignerTest : public ::testing::Test {
protected:
    std::wstring Key(const char* pem) {
        dir_.Write(L"key.pem", pem, kTime);
        return dir_.Path(L"key.pem");
    }
    // True when the signature of bytes verifies with the public key.
    bool Verifies(const std::string& bytes, const std::string& signature, const char* publicKey) {
        dir_.Write(L"m.ini", bytes, kTime);
        dir_.Write(L"m.ini.sig", signature, kTime);
        std::string reason;
        return VerifyManifestSignature(dir_.Path(L"m.ini"), dir_.Path(L"m.ini.sig"), {publicKey}, reason);
    }

    ClientFolder dir_;
};

}  // namespace

TEST_F(ReleaseSignerTest, SignaturesVerifyWithThePublicHalfOnly) {
    const std::string bytes = "[VER]\r\nVer=3.0.0.0\r\n";
    for (const auto& pair : {std::make_pair(kTestReleasePrivateKey, kTestReleasePublicKey),
                             std::make_pair(kSec1PrivateKey, kSec1PublicKey)}) {
        std::string signature;
        std::wstring error;
        ASSERT_TRUE(SignReleaseBytes(Key(pair.first), bytes, signature, error)) << WideToUtf8(error);
        EXPECT_LE(signature.size(), kMaxDerSignatureBytes);
        EXPECT_TRUE(Verifies(bytes, signature, pair.second));
        EXPECT_FALSE(Verifies(bytes + " ", signature, pair.second));
        EXPECT_FALSE(Verifies(bytes, signature, pair.first == kSec1PrivateKey ? kTestReleasePublicKey : kSec1PublicKey));
    }
}

TEST_F(ReleaseSignerTest, KeysThatCannotSignAreRefusedWithTheirCause) {
    std::string signature = "stale";
    std::wstring error;
    EXPECT_FALSE(SignReleaseBytes(dir_.Path(L"missing.pem"), "x", signature, error));
    EXPECT_NE(error.find(L"cannot read the key file"), std::wstring::npos);
    EXPECT_TRUE(signature.empty());
    for (const char* pem : {kTestReleasePublicKey, kP384PrivateKey, "not a key"}) {
        EXPECT_FALSE(SignReleaseBytes(Key(pem), "x", signature, error));
        EXPECT_NE(error.find(L"holds no unencrypted P-256 private key"), std::wstring::npos) << WideToUtf8(error);
    }
}

TEST(PrivateKeyPem, BothFormsGiveTheKeyAndItsPoint) {
    SP256PrivateKey pkcs8;
    SP256PrivateKey sec1;
    P256PublicKey point;
    ASSERT_TRUE(ParseP256PrivateKeyPem(kTestReleasePrivateKey, pkcs8));
    ASSERT_TRUE(ParsePublicKeyPem(kTestReleasePublicKey, point));
    EXPECT_EQ(pkcs8.point, point);
    ASSERT_TRUE(ParseP256PrivateKeyPem(kSec1PrivateKey, sec1));
    ASSERT_TRUE(ParsePublicKeyPem(kSec1PublicKey, point));
    EXPECT_EQ(sec1.point, point);
    EXPECT_NE(sec1.scalar, pkcs8.scalar);
    EXPECT_FALSE(ParseP256PrivateKeyPem(kP384PrivateKey, sec1));
    EXPECT_FALSE(ParseP256PrivateKeyPem(kTestReleasePublicKey, sec1));
}
