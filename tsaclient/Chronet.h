/* Ovidex time-stamp client library (libChronet.so): the C interface.
 *
 * The caller configures the time-stamp authority, then asks for a token over
 * some data (CHR_IssueTimeStamp), checks a token it holds against data
 * (CHR_VerifyTimeStamp) or only decodes one (CHR_ParsingTimeStamp), and reads
 * the issued token and the token's fields through the getters.
 *
 * Texts are 8-bit, NUL-terminated byte strings passed through unchanged.
 * Every returned text is owned by the library, never null (an empty string
 * when there is nothing), and stays valid until the next call that rewrites
 * or clears it: any of the three operations clears them all.
 *
 * All state is process-wide and unguarded: one caller at a time. Do not call
 * the library from two threads at once.
 *
 * Input types: 1 NUL-terminated text (length ignored), 2 raw bytes (length
 * counts), 3 NUL-terminated Base64 text, 4 NUL-terminated hex text. Token
 * arguments take types 2, 3 and 4.
 *
 * Results of the three operations: 0 success; 100 type 1 or 2 input missing
 * or empty; 101 type 3 input that decodes to no bytes; 102 type 4 input that
 * decodes to no bytes; 103 another input type; 4 and 6 the request could not
 * be built; 200 the exchange with the authority failed; 201 credentials are
 * set but the URL in use is not the one the caller set (the URL rule replaced
 * it) and 202 credentials are set but the URL is plain http to another host
 * than the loopback host, in both cases with nothing sent; 300 the token's
 * imprint does not match the data; 301 any other response or token error. */
#ifndef OVIDEX_CHRONET_H
#define OVIDEX_CHRONET_H

#if defined(CHRONET_BUILD)
#define CHRONET_API __attribute__((visibility("default")))
#else
#define CHRONET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* "1.0". */
CHRONET_API const char* CHR_GetVersion(void);

/* The last operation's error text followed by the lines "URL=[...]",
 * "ID=[...]" and "PASS=[...]", each ended by a line feed. The password is
 * shown as "***" when one is set, never in clear. */
CHRONET_API const char* CHR_GetLastError(void);

/* "SHA512" (exactly) selects SHA-512 for the request's imprint; anything
 * else, null included, selects SHA-256. */
CHRONET_API void CHR_SetConfigHASH(const char* name);

/* The authority's URL. An http or https URL whose host is one of the allowed
 * names, a subdomain of one, or localhost, 127.0.0.1 or ::1 is kept as
 * written; anything else (null and "" included) is replaced by the default
 * URL. Both lists come from the settings Software\Norvale\Chronet. The
 * replacement serves only callers without credentials: with credentials,
 * CHR_IssueTimeStamp sends nothing to a URL the caller did not set (201). */
CHRONET_API void CHR_SetConfigURL(const char* url);

/* The Basic credentials; sent only when both are non-empty, only to the URL
 * the caller set, and over plain http only to the loopback host (else 201 or
 * 202 and nothing is sent). Null stores "". */
CHRONET_API void CHR_SetConfigID(const char* id);
CHRONET_API void CHR_SetConfigPass(const char* password);

/* Obtains a token over the data from the configured authority. */
CHRONET_API int CHR_IssueTimeStamp(int type, const void* data, int length);

/* The issued token: form 2 lower-case hex of its DER; any other form Base64.
 * "" when the last operation issued none. */
CHRONET_API const char* CHR_GetIssuedToken(int form);

/* Checks the token against the data and fills the token fields. */
CHRONET_API int CHR_VerifyTimeStamp(int dataType, const void* data, int dataLength, int tokenType,
                                    const void* token, int tokenLength);

/* Decodes and checks the token without data and fills the token fields. */
CHRONET_API int CHR_ParsingTimeStamp(int tokenType, const void* token, int tokenLength);

/* Fields of the last operation's token ("" after a failure). */
CHRONET_API const char* CHR_GetTokenCN(void);
CHRONET_API const char* CHR_GetTokenDN(void);
/* Policy OID, dotted ("1.2.410.200004.5.4.1.1"). */
CHRONET_API const char* CHR_GetTokenPolicy(void);
/* "SHA256", "SHA512", "SHA1", or the imprint algorithm's OID with blanks
 * between the arcs. */
CHRONET_API const char* CHR_GetTokenDigestAlgorithm(void);
/* Lower-case hex. */
CHRONET_API const char* CHR_GetTokenHashHex(void);
CHRONET_API const char* CHR_GetTokenSerialNumberHex(void);
/* UTC as YYYYMMDDhhmmss followed by the token's fraction, if any. */
CHRONET_API const char* CHR_GetTokenGenTime(void);

#ifdef __cplusplus
}
#endif

#endif
