/*
 * Fills a ChronetCalls record with the time-stamp library's functions. Each of its eleven fields
 * gets the library function of the same role, so complete() holds for the record returned.
 */
#include "viewer/docstamp/ChronetCalls.h"
#include "tsaclient/Chronet.h"

ChronetCalls LibraryChronet() {
  ChronetCalls calls;
  calls.setConfigHash = &CHR_SetConfigHASH;
  calls.setConfigUrl = &CHR_SetConfigURL;
  calls.setConfigId = &CHR_SetConfigID;
  calls.setConfigPass = &CHR_SetConfigPass;
  calls.issueTimeStamp = &CHR_IssueTimeStamp;
  calls.getLastError = &CHR_GetLastError;
  calls.getIssuedToken = &CHR_GetIssuedToken;
  calls.getTokenCn = &CHR_GetTokenCN;
  calls.getTokenDn = &CHR_GetTokenDN;
  calls.getTokenDigestAlgorithm = &CHR_GetTokenDigestAlgorithm;
  calls.getTokenGenTime = &CHR_GetTokenGenTime;
  return calls;
}
