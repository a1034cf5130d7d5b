#pragma once
// The application server as its clients see it: one server object per connection, its named
// providers, and late-bound methods called by name.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldTypes.h"
#include "rtl/Variants.h"

struct TColumnDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;  // characters, for text columns
};

// What a provider answers to an open: the columns and every row.
struct TDataPacket {
  std::vector<TColumnDef> Columns;
  std::vector<std::vector<Variant>> Rows;
};

// Takes an open's rows one by one, as they are read, so no one holds them all twice: the
// columns once, then per row one value per column in column order, then EndRow.
class TRowSink {
public:
  virtual ~TRowSink() = default;
  virtual void Columns(const std::vector<TColumnDef>& columns) = 0;
  virtual void Value(const Variant& v) = 0;
  virtual void Text(std::string_view text) = 0;  // a text value, valid during the call
  // Values of the common types, for sinks that take them without a variant.
  virtual void Null() { Value(Variant::Null()); }
  virtual void Integer(int64_t v) { Value(Variant(static_cast<long long>(v))); }
  virtual void Float(double v) { Value(Variant(v)); }
  virtual void DateTime(TDateTime v) { Value(Variant(v)); }
  virtual void EndRow() = 0;
};

struct TParamValue {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  Variant Value;
};
using TParamValues = std::vector<TParamValue>;

enum class TUpdateKind { ukModify, ukInsert, ukDelete };

struct TDeltaField {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  TProviderFlags Flags = DefaultProviderFlags;
  Variant OldValue;  // as read from the server (modify, delete)
  Variant NewValue;  // as posted (modify, insert)
  bool Changed = false;
};

struct TDeltaRecord {
  TUpdateKind Kind = TUpdateKind::ukModify;
  std::vector<TDeltaField> Fields;
};

// A refused change: which record of the log, and the server's message.
struct TApplyError {
  int Index = -1;
  std::string Message;
};

class TProvider {
public:
  explicit TProvider(std::string name) : FName(std::move(name)) {}
  virtual ~TProvider() = default;
  const std::string& Name() const { return FName; }
  // Runs the provider's query: the client's command text, or the provider's own when it holds
  // one. The rows go to the sink as they are read.
  virtual void Open(const std::string& commandText, const TParamValues& params, TRowSink& rows) = 0;
  // The same, every row at once.
  TDataPacket Open(const std::string& commandText, const TParamValues& params);
  // Applies the whole log in one transaction; any refusal rolls it all back and is returned.
  // Providers that resolve no table refuse every change.
  virtual std::vector<TApplyError> ApplyUpdates(const std::vector<TDeltaRecord>& delta);

private:
  std::string FName;
};

struct TLoginInfo {
  std::string Protocolo;  // "sqlite" (also when empty) or "postgresql"
  std::string Alias;
  std::string Server;     // sqlite: the database file; postgresql: the connection string, without credentials
  std::string User;
  std::string Password;
};

class TAppServer {
public:
  virtual ~TAppServer() = default;
  // Unknown names raise EDatabaseError naming the provider.
  virtual TProvider& Provider(std::string_view name) = 0;
  // Late-bound call: arguments by position; by-reference ones are changed in place.
  virtual void Invoke(std::string_view method, std::vector<Variant>& args) = 0;
  // The user as the server knows it after the login check.
  virtual std::string UserCode() const = 0;
  virtual std::string UserType() const = 0;
  virtual std::vector<int> CompaniesOfUser() const = 0;
};

using TServerFactory = std::function<std::unique_ptr<TAppServer>(const TLoginInfo&)>;

// Server classes, found by class identifier (a GUID in braces) and name.
class TServerRegistry {
public:
  static void Register(std::string_view name, TServerFactory factory);
  // Raises EDatabaseError for a malformed identifier or an unknown class; the factory raises
  // for a refused login.
  static std::unique_ptr<TAppServer> Create(std::string_view guid, std::string_view name, const TLoginInfo& login);
  static bool IsGuid(std::string_view s);
};
