#pragma once
// Field data types and provider flags, shared by datasets and the application server.
#include <cstdint>

enum class TFieldType { ftUnknown, ftString, ftSmallint, ftInteger, ftLargeint, ftFloat, ftDateTime, ftBoolean, ftBlob };

enum TProviderFlag : uint8_t { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
using TProviderFlags = uint8_t;
constexpr TProviderFlags DefaultProviderFlags = pfInUpdate | pfInWhere;

enum class TFieldKind { fkData, fkCalculated, fkLookup };

const char* FieldTypeName(TFieldType t);
