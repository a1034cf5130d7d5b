// How datasets hold their rows: the index behind Locate kept in step with every change, the
// record in view read field by field, fetched rows packed as they come, fields made by a fetch
// serving again, and the change log's bookkeeping over many posts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Ugnlibre.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "db/DB.h"
#include "field_helpers.h"
#include "fixture_db.h"

namespace {

// A dataset whose stored changes can be refused, as a server refuses them.
class TRefusingDataSet : public TMemDataSet {
public:
  using TMemDataSet::TMemDataSet;
  // Read by RowModified at the moment of the post, so a test can have one post refused and let
  // later ones through.
  bool refuse = false;

protected:
  // Throws before the base method runs, so a refused change gets no further than this override and
  // the exception leaves through Post.
  void RowModified(int row, const std::vector<Variant>& o, const std::vector<Variant>& n) override {
    if (refuse) throw Exception("rechazado");
    TMemDataSet::RowModified(row, o, n);
  }
};

// The test's own copy of the rows, in record order: element i stands for record i + 1. A change
// made to the dataset has to be repeated here by hand before the two are compared.
struct TShadowRow {
  int Id;
  std::string Name;
  double Val;
};

// Every key Locate can be asked for answers the first row holding it, as a scan would.
void ExpectLocateAgrees(TDataSet& ds, const std::vector<TShadowRow>& rows) {
  // Gives the record number as RecNo counts it, from 1, which leaves 0 free to mean that no row
  // matches. Rows are tried in order, so with duplicates the lowest record wins.
  auto first = [&](auto pred) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (pred(rows[i])) return static_cast<int>(i) + 1;
    return 0;
  };
  // The range reaches past the IDs in use on purpose: a number such as 60 must be reported as
  // missing, and a key left behind by an undone change would be found here.
  for (int id = 0; id <= 80; id += 1) {
    const int want = first([&](const TShadowRow& r) { return r.Id == id; });
    ASSERT_EQ(ds.Locate("ID", id), want != 0) << "ID " << id;
    if (want) {
      ASSERT_EQ(ds.RecNo(), want) << "ID " << id;
    }
  }
  // Samples the first, middle and last row, so the list must not be empty. With 200 rows these are
  // elements 0, 100 and 199.
  for (const TShadowRow& r : {rows.front(), rows[rows.size() / 2], rows.back()}) {
    const int want = first([&](const TShadowRow& s) { return s.Name == r.Name; });
    ASSERT_TRUE(ds.Locate("NAME", r.Name));
    EXPECT_EQ(ds.RecNo(), want) << r.Name;
    // The values follow the order of the names in the key string, NAME and then ID, although the
    // fields were added the other way round.
    const int both = first([&](const TShadowRow& s) { return s.Id == r.Id && s.Name == r.Name; });
    ASSERT_TRUE(ds.Locate("NAME;ID", VarArrayOf({r.Name, r.Id})));
    EXPECT_EQ(ds.RecNo(), both);
  }
  EXPECT_FALSE(ds.Locate("NAME", "nadie"));
}

TEST(LocateIndex, FollowsPostsInsertsDeletesRefusalsAndRefreshes) {
  TComponent root(nullptr);
  auto* ds = new TRefusingDataSet(&root);
  AddField<TIntegerField>(&root, ds, "ID");
  AddField<TStringField>(&root, ds, "NAME", 10);
  AddField<TFloatField>(&root, ds, "VAL");
  std::vector<TShadowRow> shadow;
  std::vector<std::vector<Variant>> rows;
  // Taking i modulo 50 gives each ID four rows: ID 7 stands at records 8, 58, 108 and 158, and
  // Locate must answer 8.
  for (int i = 0; i < 200; ++i) {
    shadow.push_back({i % 50, std::string("n").append(std::to_string(i)), i == 7 ? -0.0 : i * 0.5});
    rows.push_back({shadow.back().Id, shadow.back().Name, shadow.back().Val});
  }
  ds->SetRows(rows);
  ds->Open();
  ExpectLocateAgrees(*ds, shadow);

  // Posts one change and mirrors it in the shadow. recNo counts from 1, hence the minus one in the
  // vector index.
  auto setRow = [&](int recNo, int id, const std::string& name) {
    ds->SetRecNo(recNo);
    ds->Edit();
    ds->FieldByName("ID")->SetAsInteger(id);
    ds->FieldByName("NAME")->SetAsString(name);
    ds->Post();
    shadow[static_cast<size_t>(recNo - 1)].Id = id;
    shadow[static_cast<size_t>(recNo - 1)].Name = name;
  };
  setRow(11, 77, "nuevo");  // a key that was nowhere
  setRow(3, 40, "n2");      // now a second ID 40, before the first one
  // The old keys must have moved as well: record 11 held ID 10, so the first row with ID 10 is now
  // record 61.
  ExpectLocateAgrees(*ds, shadow);

  ds->SetRecNo(2);
  ds->Insert();  // goes before record 2: every later row moves one down
  ds->FieldByName("ID")->SetAsInteger(3);
  ds->FieldByName("NAME")->SetAsString("antes");
  ds->Post();
  // VAL was left unset in the dataset, while the shadow needs some number. The 0 does no harm
  // because ExpectLocateAgrees does not compare Val.
  shadow.insert(shadow.begin() + 1, {3, "antes", 0});
  ds->First();
  ds->Delete();
  shadow.erase(shadow.begin());
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(0);
  ds->FieldByName("NAME")->SetAsString("final");
  ds->Post();
  shadow.push_back({0, "final", 0});
  ExpectLocateAgrees(*ds, shadow);

  // A refused post and a cancelled edit leave the keys as they were.
  ds->SetRecNo(20);
  ds->refuse = true;
  ds->Edit();
  // 79 here and 78 below belong to no row but lie inside the range ExpectLocateAgrees tries, so if
  // either had entered the index Locate would find it and the check would fail.
  ds->FieldByName("ID")->SetAsInteger(79);
  EXPECT_THROW(ds->Post(), Exception);
  ds->Cancel();
  ds->refuse = false;
  ds->Edit();
  ds->FieldByName("ID")->SetAsInteger(78);
  ds->Cancel();
  ExpectLocateAgrees(*ds, shadow);

  // The shadow stays as it is: a refresh must bring back the posted rows in the same order, not
  // the ones first handed to SetRows.
  ds->Refresh();
  ExpectLocateAgrees(*ds, shadow);

  // Numbers compare by value: -0.0 is 0.0, and an integer finds its double.
  ASSERT_TRUE(ds->Locate("VAL", 0));
  // n0 held 0.0 but was deleted, and "antes", now the first record, has no VAL. The answer n7
  // therefore also shows that an unset value does not match 0.
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n7");
  ASSERT_TRUE(ds->Locate("VAL", 21));
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n42");
  // Ignoring case or by its start, text is compared in place over every row.
  ASSERT_TRUE(ds->Locate("NAME", "N19", loCaseInsensitive | loPartialKey));
  // n190 to n199 start the same way, but n19 comes before them.
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n19");
}

TEST(CurrentRecord, ReadsRightThroughEditsDeletesAndTheArenaBeingCompacted) {
  TComponent root(nullptr);
  auto* ds = new TMemDataSet(&root);
  AddField<TIntegerField>(&root, ds, "ID");
  AddField<TStringField>(&root, ds, "NAME", 200);
  AddField<TDateTimeField>(&root, ds, "WHEN");
  std::vector<std::string> names;
  std::vector<std::vector<Variant>> rows;
  for (int i = 0; i < 100; ++i) {
    names.push_back(std::string("fila ").append(std::to_string(i)));
    // The day runs from 1 to 28 and starts over, so row 30 gets 3 January. expectRow works the
    // same date out again from the ID.
    rows.push_back({i, names.back(), EncodeDate(2024, 1, 1 + i % 28)});
  }
  ds->SetRows(rows);
  // The controls read the whole record at every notification, as a form would.
  std::string seen;
  auto* src = new TDataSource(&root);
  src->SetDataSet(ds);
  auto readAll = [&] {
    // A state change can be notified while the dataset is not active. Leaving early then also
    // keeps the last text read.
    if (!ds->Active()) return;
    seen.clear();
    for (int f = 0; f < ds->FieldCount(); ++f) seen += ds->Fields(f)->AsString() + "|";
  };
  src->OnDataChange = [&](TComponent*, TField*) { readAll(); };
  src->OnStateChange = [&](TComponent*) { readAll(); };
  ds->Open();

  // The ID doubles as the index into names, so names must hold the new text before a changed row
  // is checked.
  auto expectRow = [&](int id) {
    ASSERT_EQ(ds->FieldByName("ID")->AsInteger(), id);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), names[static_cast<size_t>(id)]);
    EXPECT_EQ(ds->FieldByName("WHEN")->AsDateTime().Val, EncodeDate(2024, 1, 1 + id % 28).Val);
  };
  // Long texts posted again and again leave enough behind for the rows to be packed anew.
  for (int i = 0; i < 300; ++i) {
    // 37 and 100 have no common factor, so the IDs come in scattered order (0, 37, 74, 11) and
    // each of the 100 is edited three times in 300 steps.
    const int id = (i * 37) % 100;
    ASSERT_TRUE(ds->Locate("ID", id));
    ds->Edit();
    // 150 letters and at most three digits stay below the field's width of 200, so nothing is cut.
    // The number makes the text different in each step.
    names[static_cast<size_t>(id)] = std::string(150, static_cast<char>('a' + i % 26)) + std::to_string(i);
    ds->FieldByName("NAME")->SetAsString(names[static_cast<size_t>(id)]);
    ds->Post();
    expectRow(id);
    ds->Next();
    if (!ds->Eof()) expectRow(ds->FieldByName("ID")->AsInteger());
  }
  ASSERT_TRUE(ds->Locate("ID", 50));
  ds->Delete();
  expectRow(51);
  // `seen` was filled by the data source's events, so this checks that the last notification
  // already read the row that took the deleted one's place.
  EXPECT_EQ(seen.substr(0, 3), "51|");
  int count = 0;
  for (ds->First(); !ds->Eof(); ds->Next(), ++count) expectRow(ds->FieldByName("ID")->AsInteger());
  EXPECT_EQ(count, 99);
}

TEST(DefaultFields, ServeAgainOnlyAsTheFetchWouldMakeThem) {
  TComponent root(nullptr);
  auto* ds = new TMemDataSet(&root);
  // No fields are added by hand, so Open makes them from these columns. The width of 4 cuts
  // "abcdef" to "abcd".
  ds->SetColumns({{"COD", TFieldType::ftInteger, 0, false}, {"NOM", TFieldType::ftString, 4, false}});
  ds->SetRows({{1, "abcdef"}, {2, "gh"}});
  ds->Open();
  ds->FieldByName("NOM")->SetDisplayLabel("Nombre");
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("NOM")->DisplayLabel(), "NOM");  // a fresh field, as before
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "abcd");
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("COD")->AsInteger(), 1);
  ds->Close();
  // Same names, other types and widths: a field matched by name alone would keep COD an integer
  // and NOM four characters wide.
  ds->SetColumns({{"COD", TFieldType::ftString, 3, false}, {"NOM", TFieldType::ftString, 2, false}});
  ds->Open();
  EXPECT_EQ(ds->FieldByName("COD")->DataType(), TFieldType::ftString);
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "ab");
  ds->Close();
  EXPECT_EQ(ds->FieldCount(), 0);
  EXPECT_THROW(ds->FieldByName("COD"), EDatabaseError);
}

// Members are destroyed in reverse order, so Owner frees the connection and the datasets while Db
// still exists. Keep Db declared first.
class StreamedOpenTest : public ::testing::Test {
protected:
  TFixtureDb Db;
  TComponent Owner{nullptr};
  SDCOMConnection* Conn = new SDCOMConnection(&Owner);

  void SetUp() override {
    RegisterPelmoServer();
    Conn->SetServerGUID(kFixtureGuid);
    Conn->SetServerName(kPelmoServerName);
    Conn->SetLogin(Db.Login());
  }
  // Returned closed, so that a test can declare fields or leave them to the fetch before calling
  // Open. Owner frees it, not the caller.
  SClientDataSet* Dataset(const std::string& provider, const std::string& text) {
    auto* ds = new SClientDataSet(&Owner);
    ds->SetProviderName(provider);
    ds->SetRemoteServer(Conn);
    ds->SetCommandText(text);
    return ds;
  }
};

TEST_F(StreamedOpenTest, RowsLandInDeclaredFieldsOfTheirOwnOrderWidthAndType) {
  {
    auto raw = Db.OpenRaw();
    InsertRow(*raw, "NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"}, {1, 40, "Ñañaña", "C"});
    InsertRow(*raw, "NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"}, {1, 50, "ñañ", "C"});
  }
  SClientDataSet* ds = Dataset("DtsPTemporal",
                               "SELECT COD_EMPR, COD_CONT, NOM_CONT, TIP_CONT FROM NM_NCCON WHERE COD_EMPR = 1 "
                               "ORDER BY COD_CONT");
  // Declared in the reverse of the query's order, with COD_CONT as a float and COD_EMPR left out.
  // Values must therefore be matched by name and converted to the field's type.
  AddField<TStringField>(&Owner, ds, "TIP_CONT", 1);
  AddField<TStringField>(&Owner, ds, "NOM_CONT", 3);
  AddField<TFloatField>(&Owner, ds, "COD_CONT");
  ds->Open();
  struct Want {
    double cod;
    const char* nom;
    const char* tip;
  };
  const std::vector<Want> want = {{10, "Sue", "C"}, {20, "Apo", "P"}, {30, "Sin", ""}, {40, "Ñañ", "C"}, {50, "ñañ", "C"}};
  ASSERT_EQ(ds->RecordCount(), static_cast<int>(want.size()));
  for (const Want& w : want) {
    EXPECT_EQ(ds->FieldByName("COD_CONT")->Value().VarType(), TVarType::varDouble);
    EXPECT_EQ(ds->FieldByName("COD_CONT")->AsFloat(), w.cod);
    // Width counts characters, not bytes: "Ñañaña" is cut to "Ñañ", which takes five bytes in
    // UTF-8.
    EXPECT_EQ(ds->FieldByName("NOM_CONT")->AsString(), w.nom);
    EXPECT_EQ(ds->FieldByName("TIP_CONT")->AsString(), w.tip);
    // An empty text in the table of expected rows stands for null, as in row 30.
    EXPECT_EQ(ds->FieldByName("TIP_CONT")->IsNull(), std::string(w.tip).empty());
    ds->Next();
  }
  EXPECT_EQ(ds->FieldCount(), 3);

  // A value its field cannot hold stops the open; the declared fields stay, the rows do not.
  {
    auto raw = Db.OpenRaw();
    // A smallint ends at 32767, so 40000 cannot be held by the field declared below.
    raw->Execute("UPDATE NM_PELMO SET RMT_DIST = 40000 WHERE COD_EMPR = 1 AND RMT_DIST = 2");
  }
  SClientDataSet* narrow = Dataset("DtsPTemporal", "SELECT RMT_DIST FROM NM_PELMO WHERE COD_EMPR = 1");
  AddField<TSmallintField>(&Owner, narrow, "RMT_DIST");
  EXPECT_THROW(narrow->Open(), EConvertError);
  EXPECT_FALSE(narrow->Active());
  EXPECT_EQ(narrow->FieldCount(), 1);
  SClientDataSet* wide = Dataset("DtsPTemporal", "SELECT RMT_DIST, FEC_HIST FROM NM_PELMO WHERE COD_EMPR = 1 ORDER BY 1");
  wide->Open();
  ASSERT_EQ(wide->RecordCount(), 2);
  wide->Last();
  EXPECT_EQ(wide->FieldByName("RMT_DIST")->AsInteger(), 40000);
  EXPECT_EQ(wide->FieldByName("FEC_HIST")->AsDateTime().Val, FixtureHist2().Val);
}

TEST_F(StreamedOpenTest, ChangeLogKeepsOneChangePerRowOverManyPosts) {
  SClientDataSet* ds = Dataset("DtsPNmPelmo", "SELECT * FROM NM_PELMO WHERE COD_EMPR = 1 ORDER BY RMT_DIST");
  ds->Open();
  for (const char* key : {"COD_EMPR", "RMT_DIST", "FEC_HIST"})
    ds->FieldByName(key)->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
  auto post = [&](int recNo, const char* field, const Variant& v) {
    ds->SetRecNo(recNo);
    ds->Edit();
    ds->FieldByName(field)->SetValue(v);
    ds->Post();
  };
  // Appended last, so the new row is record 3, and its insert is the first entry in the log.
  ds->Append();
  ds->FieldByName("COD_EMPR")->SetAsInteger(1);
  ds->FieldByName("RMT_DIST")->SetAsInteger(3);
  ds->FieldByName("FEC_HIST")->SetAsDateTime(EncodeDate(2024, 6, 30));
  ds->Post();
  // 150 posts touch three rows. Editing the appended row must stay part of its insert, so the log
  // ends with three entries.
  for (int i = 0; i < 50; ++i) {
    post(1, "POR_DIST", 10 + i);
    post(2, "VAL_CAM1", std::to_string(i));
    post(3, "POR_DIST", i);
  }
  ASSERT_EQ(ds->ChangeCount(), 3);
  EXPECT_EQ(ds->ChangeLog()[0].Kind, TUpdateKind::ukInsert);
  ds->SetRecNo(3);
  ds->Delete();  // the insert never reached the server: it goes from the log
  ASSERT_EQ(ds->ChangeCount(), 2);
  // Removing the insert moved the other entries down one place, so each row must still find its
  // own change.
  post(2, "POR_DIST", 33);  // still the same change of that row
  post(1, "POR_DIST", 34);
  ds->SetRecNo(1);
  ds->Delete();
  // Deleting record 1 turns its modification into a deletion in the same place, so the count does
  // not grow.
  ASSERT_EQ(ds->ChangeCount(), 2);
  EXPECT_EQ(ds->ChangeLog()[0].Kind, TUpdateKind::ukDelete);
  EXPECT_EQ(ds->ChangeLog()[1].Kind, TUpdateKind::ukModify);
  EXPECT_EQ(ds->ApplyUpdates(0), 0);

  auto raw = Db.OpenRaw();
  const auto rows = raw->Query("SELECT RMT_DIST, POR_DIST, VAL_CAM1 FROM NM_PELMO WHERE COD_EMPR = 1").Rows;
  // Row 1 is gone and the inserted row was never sent. Row 2 keeps 33 from its last post and "49"
  // from the loop's last step.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].AsInteger(), 2);
  EXPECT_EQ(rows[0][1].AsFloat(), 33);
  EXPECT_EQ(rows[0][2].AsString(), "49");
}

}  // namespace
