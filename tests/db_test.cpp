// The dataset engine: fields, parameters, datasets, data sources and data links.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "db/DB.h"

#include "field_helpers.h"

namespace {

using Rows = std::vector<std::vector<Variant>>;

// ID (integer, key), NAME (text 10) and CALC (calculated text 20).
TMemDataSet* MakeNames(TComponent* owner, Rows rows = {{1, "uno"}, {2, "dos"}, {3, "tres"}}) {
  // The component passed as owner frees the dataset and its fields, so tests keep plain pointers
  // and don't delete them, except where deletion is what they test.
  auto* ds = new TMemDataSet(owner);
  // The name is checked as the prefix of error messages: BadInput expects texts that start with
  // "QryPrueba: ".
  ds->SetName("QryPrueba");
  // pfInKey marks ID as the key by which Refresh finds the current record again;
  // RefreshKeepsTheSameRecordCurrent swaps these flags for the default ones to get the search by
  // position.
  AddField<TIntegerField>(owner, ds, "ID")->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
  AddField<TStringField>(owner, ds, "NAME", 10);
  // CALC has no value in the rows, which carry two columns. It stays null until an OnCalcFields
  // handler sets it.
  AddField<TStringField>(owner, ds, "CALC", 20, TFieldKind::fkCalculated);
  ds->SetRows(std::move(rows));
  return ds;
}

std::string Name(TDataSet& ds) { return ds.FieldByName("NAME")->AsString(); }
int Id(TDataSet& ds) { return ds.FieldByName("ID")->AsInteger(); }

// Records every dataset event, the source's notifications and the field's change event.
struct Recorder {
  // One list takes the entries of the dataset, the source and the field, so the order between the
  // three can be checked and not just the order within each.
  std::vector<std::string> log;

  // The handlers keep this recorder and src by address, so both must stay alive while events can
  // still arrive. Fields are looked up here, so NAME must exist before the call.
  void Bind(TDataSet& ds, TDataSource& src) {
    // Makes a handler that logs a fixed name. It keeps the bare pointer, which is fine for string
    // literals because they live as long as the program.
    auto rec = [this](const char* what) { return [this, what](TDataSet*) { log.emplace_back(what); }; };
    ds.BeforeOpen = rec("BeforeOpen");
    ds.AfterOpen = rec("AfterOpen");
    ds.BeforeClose = rec("BeforeClose");
    ds.AfterClose = rec("AfterClose");
    ds.BeforeInsert = rec("BeforeInsert");
    ds.AfterInsert = rec("AfterInsert");
    ds.BeforeEdit = rec("BeforeEdit");
    ds.AfterEdit = rec("AfterEdit");
    ds.BeforePost = rec("BeforePost");
    ds.AfterPost = rec("AfterPost");
    ds.BeforeCancel = rec("BeforeCancel");
    ds.AfterCancel = rec("AfterCancel");
    ds.BeforeDelete = rec("BeforeDelete");
    ds.AfterDelete = rec("AfterDelete");
    ds.BeforeScroll = rec("BeforeScroll");
    ds.AfterScroll = rec("AfterScroll");
    ds.BeforeRefresh = rec("BeforeRefresh");
    ds.AfterRefresh = rec("AfterRefresh");
    ds.OnNewRecord = rec("OnNewRecord");
    // The logged state tells why the row was calculated: "Calc:browse" when a stored row is read
    // into view, "Calc:edit" or "Calc:insert" when a field changes on the record being typed.
    ds.OnCalcFields = [this](TDataSet* d) {
      log.push_back(std::string("Calc:") + DataSetStateName(d->State()));
      d->FieldByName("CALC")->SetAsString(d->FieldByName("NAME")->AsString() + "!");
    };
    // Hooked on NAME alone, so a write to ID in a setup or an operation leaves no "Change:" entry.
    ds.FieldByName("NAME")->OnChange = [this](TField* f) { log.push_back("Change:" + f->FieldName()); };
    src.SetDataSet(&ds);
    // The state is read from the source when the event arrives, so the entry shows the state just
    // entered: opening logs "State:browse", closing "State:inactive".
    src.OnStateChange = [this, &src](TComponent*) { log.push_back(std::string("State:") + DataSetStateName(src.State())); };
    // A null field means that the record as a whole may have changed and is logged as "Data"; a
    // change to one field is logged with its name, such as "Data:NAME".
    src.OnDataChange = [this](TComponent*, TField* f) { log.push_back(f ? "Data:" + f->FieldName() : "Data"); };
    src.OnUpdateData = [this](TComponent*) { log.emplace_back("UpdateData"); };
  }
};

// Runs one operation per case on a fresh dataset and compares the complete log, so an extra,
// missing or displaced event fails the case. A new case needs a setup that brings the dataset to
// the starting state and the exact list the operation alone produces.
TEST(DataSetEvents, EachOperationRunsItsEventsInOrder) {
  using Step = std::function<void(TDataSet&)>;
  const Step open = [](TDataSet& ds) { ds.Open(); };
  const Step none = [](TDataSet&) {};
  struct Case {
    const char* name;
    Rows rows;
    // Runs with the recorder already attached; what it logs is thrown away before op runs.
    Step setup;
    Step op;
    std::vector<std::string> expected;
  };
  const Rows three = {{1, "uno"}, {2, "dos"}, {3, "tres"}};
  // The row is calculated before "Data" goes out, so a control that repaints on that notification
  // already finds the calculated value.
  const std::vector<std::string> moved = {"BeforeScroll", "Calc:browse", "Data", "AfterScroll"};
  // "UpdateData" comes before "BeforePost", which gives controls the chance to write their pending
  // text while the record can still be changed. The state is back to browse before the row is read
  // again, hence "Calc:browse" and not "Calc:edit".
  const std::vector<std::string> posted = {"UpdateData", "BeforePost", "State:browse", "Calc:browse", "Data", "AfterPost"};
  const std::vector<std::string> cancelled = {"BeforeCancel", "State:browse", "Calc:browse", "Data", "AfterCancel"};
  // Unlike a cancelled edit, a cancelled insert changes which record is in view, so scroll events
  // join the list. Both "After" events wait until the row has been calculated and announced.
  const std::vector<std::string> cancelledInsert = {"BeforeCancel", "BeforeScroll", "State:browse", "Calc:browse",
                                                    "Data",         "AfterCancel",  "AfterScroll"};
  // Takes the first list by value, so the shared lists such as posted and moved stay as they are
  // for the later cases.
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The shorter lists mark the edge cases. An empty dataset has no row to calculate, so opening it
  // logs no "Calc" and no "AfterScroll". A move that finds nowhere to go, such as Next at the end
  // or a failed Locate, stops after "BeforeScroll". Where Next or Refresh meets unsaved work, the
  // list holds the complete post or cancel sequence before the rest of the operation.
  const std::vector<Case> cases = {
      {"open", three, none, open, {"BeforeOpen", "Calc:browse", "State:browse", "Data", "AfterOpen", "AfterScroll"}},
      {"open empty", {}, none, open, {"BeforeOpen", "State:browse", "Data", "AfterOpen"}},
      {"close", three, open, [](TDataSet& ds) { ds.Close(); }, {"BeforeClose", "State:inactive", "AfterClose"}},
      {"next", three, open, [](TDataSet& ds) { ds.Next(); }, moved},
      {"prior", three, [](TDataSet& ds) { ds.Open(); ds.Last(); }, [](TDataSet& ds) { ds.Prior(); }, moved},
      {"move by", three, open, [](TDataSet& ds) { ds.MoveBy(2); }, moved},
      {"last", three, open, [](TDataSet& ds) { ds.Last(); }, moved},
      {"first", three, [](TDataSet& ds) { ds.Open(); ds.Last(); }, [](TDataSet& ds) { ds.First(); }, moved},
      {"first on empty", {}, open, [](TDataSet& ds) { ds.First(); }, {"BeforeScroll", "Data", "AfterScroll"}},
      {"next at eof", three, [](TDataSet& ds) { ds.Open(); ds.Last(); ds.Next(); }, [](TDataSet& ds) { ds.Next(); }, {"BeforeScroll"}},
      {"locate", three, open, [](TDataSet& ds) { ds.Locate("ID", 3); }, moved},
      {"locate not found", three, open, [](TDataSet& ds) { ds.Locate("ID", 9); }, {"BeforeScroll"}},
      {"next posts a changed edit", three,
       [](TDataSet& ds) { ds.Open(); ds.Edit(); ds.FieldByName("NAME")->SetAsString("x"); },
       [](TDataSet& ds) { ds.Next(); }, join(posted, moved)},
      {"next cancels an untouched insert", three, [](TDataSet& ds) { ds.Open(); ds.Insert(); },
       [](TDataSet& ds) { ds.Next(); }, join(join({"UpdateData"}, cancelledInsert), moved)},
      {"next cancels an insert only its new-record handler wrote", three,
       [](TDataSet& ds) {
         ds.Open();
         // Values written by the new-record handler don't count as the user's changes. The insert
         // is still unmodified when Next runs, so it is cancelled and not posted.
         ds.OnNewRecord = [](TDataSet* d) { d->FieldByName("NAME")->SetAsString("nuevo"); };
         ds.Insert();
       },
       [](TDataSet& ds) { ds.Next(); }, join(join({"UpdateData"}, cancelledInsert), moved)},
      {"insert", three, open, [](TDataSet& ds) { ds.Insert(); },
       {"BeforeInsert", "BeforeScroll", "State:insert", "OnNewRecord", "Data", "AfterInsert", "AfterScroll"}},
      {"append", three, open, [](TDataSet& ds) { ds.Append(); },
       {"BeforeInsert", "BeforeScroll", "State:insert", "OnNewRecord", "Data", "AfterInsert", "AfterScroll"}},
      {"insert whose new-record handler assigns", three,
       [](TDataSet& ds) {
         ds.Open();
         // Keeps the recorder's own handler so that the replacement can call it; without this copy
         // "OnNewRecord" would vanish from the log.
         auto logged = ds.OnNewRecord;
         // The write happens inside Insert, so its "Calc:insert", "Data:NAME" and "Change:NAME"
         // land between "OnNewRecord" and the "Data" for the whole record.
         ds.OnNewRecord = [logged](TDataSet* d) { logged(d); d->FieldByName("NAME")->SetAsString("nuevo"); };
       },
       [](TDataSet& ds) { ds.Insert(); },
       {"BeforeInsert", "BeforeScroll", "State:insert", "OnNewRecord", "Calc:insert", "Data:NAME", "Change:NAME",
        "Data", "AfterInsert", "AfterScroll"}},
      {"edit", three, open, [](TDataSet& ds) { ds.Edit(); }, {"BeforeEdit", "Calc:browse", "State:edit", "Data", "AfterEdit"}},
      {"edit whose after-edit handler assigns", three,
       [](TDataSet& ds) {
         ds.Open();
         auto logged = ds.AfterEdit;
         // Logs first and writes afterwards, so the entries of the field change follow
         // "AfterEdit". They carry "Calc:edit" because the dataset is already in the edit state
         // when this handler runs.
         ds.AfterEdit = [logged](TDataSet* d) { logged(d); d->FieldByName("NAME")->SetAsString("M"); };
       },
       [](TDataSet& ds) { ds.Edit(); },
       {"BeforeEdit", "Calc:browse", "State:edit", "Data", "AfterEdit", "Calc:edit", "Data:NAME", "Change:NAME"}},
      {"field change while editing", three, [](TDataSet& ds) { ds.Open(); ds.Edit(); },
       [](TDataSet& ds) { ds.FieldByName("NAME")->SetAsString("x"); }, {"Calc:edit", "Data:NAME", "Change:NAME"}},
      {"post edit", three, [](TDataSet& ds) { ds.Open(); ds.Edit(); ds.FieldByName("NAME")->SetAsString("x"); },
       [](TDataSet& ds) { ds.Post(); }, posted},
      {"post insert", three,
       [](TDataSet& ds) { ds.Open(); ds.Insert(); ds.FieldByName("ID")->SetAsInteger(9); },
       [](TDataSet& ds) { ds.Post(); }, posted},
      {"cancel edit", three, [](TDataSet& ds) { ds.Open(); ds.Edit(); }, [](TDataSet& ds) { ds.Cancel(); }, cancelled},
      // The record before the insert comes back into view: scroll events around the cancel.
      {"cancel insert", three, [](TDataSet& ds) { ds.Open(); ds.Insert(); }, [](TDataSet& ds) { ds.Cancel(); },
       cancelledInsert},
      {"refresh", three, open, [](TDataSet& ds) { ds.Refresh(); }, {"BeforeRefresh", "Calc:browse", "Data", "AfterRefresh"}},
      {"refresh posts a changed edit first", three,
       [](TDataSet& ds) { ds.Open(); ds.Edit(); ds.FieldByName("NAME")->SetAsString("x"); },
       [](TDataSet& ds) { ds.Refresh(); },
       join(join({"BeforeRefresh"}, posted), {"Calc:browse", "Data", "AfterRefresh"})},
      {"delete", three, open, [](TDataSet& ds) { ds.Delete(); },
       {"BeforeDelete", "Calc:browse", "Data", "AfterDelete", "AfterScroll"}},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure, since the comparison below is the same line for the whole
    // table.
    SCOPED_TRACE(c.name);
    TComponent root(nullptr);
    TMemDataSet* ds = MakeNames(&root, c.rows);
    auto* src = new TDataSource(&root);
    Recorder r;
    // Must come before setup: two of the setups read the handler installed here and wrap it.
    r.Bind(*ds, *src);
    c.setup(*ds);
    // Drops what attaching and setup logged, which leaves just the events of the operation under
    // test.
    r.log.clear();
    c.op(*ds);
    EXPECT_EQ(r.log, c.expected);
  }
}

// ---- calculated and lookup fields ------------------------------------------------------------

class CalcFields : public ::testing::Test {
protected:
  // Must stay declared before ds, whose initializer passes it as owner; members are initialized in
  // the order of declaration.
  TComponent root{nullptr};
  TMemDataSet* ds = MakeNames(&root);
  // Counts the runs of the handler from SetUp, including those that leave CALC unset. Tests that
  // install their own OnCalcFields stop the counting.
  int calcs = 0;
  int scrolls = 0;
  // Installs the counting handlers on a dataset that is still closed, so the calculation and the
  // scroll made by Open are counted too.
  void SetUp() override {
    ds->OnCalcFields = [this](TDataSet* d) {
      ++calcs;
      // Sets the value only for some rows: a stale value from another row must not show.
      if (d->FieldByName("ID")->AsInteger() != 1) d->FieldByName("CALC")->SetAsString(Name(*d) + "!");
    };
    ds->AfterScroll = [this](TDataSet*) { ++scrolls; };
  }
  std::string Calc() { return ds->FieldByName("CALC")->AsString(); }
};

// The counter pins down when the handler runs: reading row 1 at Open gives 1, Next gives 2,
// entering edit gives 3 even though no value has changed, and writing NAME gives 4.
TEST_F(CalcFields, ComputedOnReadEditStartAndEveryDataFieldChange) {
  ds->Open();
  EXPECT_EQ(calcs, 1);
  // Row 1 is the one the handler skips, so its calculated field must read as null and not as "!".
  EXPECT_TRUE(ds->FieldByName("CALC")->IsNull());
  ds->Next();
  EXPECT_EQ(calcs, 2);
  EXPECT_EQ(Calc(), "dos!");
  ds->Edit();
  EXPECT_EQ(calcs, 3);
  ds->FieldByName("NAME")->SetAsString("DOS");
  EXPECT_EQ(calcs, 4);
  EXPECT_EQ(Calc(), "DOS!");
  ds->FieldByName("ID")->SetAsInteger(1);  // this row's value is now emptied before the handler runs
  EXPECT_TRUE(ds->FieldByName("CALC")->IsNull());
  // Cancel reads the stored row again, so ID is 2 once more and the handler fills CALC from the
  // stored "dos".
  ds->Cancel();
  EXPECT_EQ(Calc(), "dos!");
  // Moves from a row with a calculated value to the row the handler skips; "dos!" must not be
  // carried over.
  ds->Prior();
  EXPECT_TRUE(ds->FieldByName("CALC")->IsNull());
}

TEST_F(CalcFields, NewRecordAssignmentRecomputesWithTheAssignedValue) {
  ds->OnNewRecord = [](TDataSet* d) {
    d->FieldByName("ID")->SetAsInteger(7);
    d->FieldByName("NAME")->SetAsString("nuevo");
  };
  ds->Open();
  ds->Append();
  EXPECT_EQ(Calc(), "nuevo!");
  // Open runs the handler once and the two assignments in OnNewRecord run it once each. Append
  // adds no run of its own. The first assignment computes with an empty NAME, and the second
  // replaces that result with "nuevo!".
  EXPECT_EQ(calcs, 3);
}

TEST_F(CalcFields, WithoutAutoCalcFieldsChangesDoNotRecompute) {
  // Turns off just the run after a field change. Open, Next and Edit still calculate, which is why
  // the counter reaches 3 before NAME is written.
  ds->SetAutoCalcFields(false);
  ds->Open();
  ds->Next();
  ds->Edit();
  EXPECT_EQ(calcs, 3);
  ds->FieldByName("NAME")->SetAsString("DOS");
  EXPECT_EQ(calcs, 3);
  // The old result stays visible next to the new NAME until the row is read again.
  EXPECT_EQ(Calc(), "dos!");
  ds->Post();
  EXPECT_EQ(Calc(), "DOS!");  // the posted record is read into view again
}

TEST_F(CalcFields, ViewRecordReadsAnotherRowWithoutMovingOrScrolling) {
  ds->Open();
  // Open has already fired AfterScroll once, so the counter starts over to watch ViewRecord alone.
  scrolls = 0;
  std::string seen, calc;
  // Record numbers start at 1, so this shows "tres". The field values belong to row 3 only while
  // the callback runs, so it copies them into locals; once ViewRecord returns, the fields show row
  // 1 again.
  ds->ViewRecord(3, [&] {
    seen = Name(*ds);
    calc = Calc();
  });
  EXPECT_EQ(seen, "tres");
  EXPECT_EQ(calc, "tres!");
  EXPECT_EQ(ds->RecNo(), 1);
  EXPECT_EQ(Name(*ds), "uno");
  EXPECT_EQ(scrolls, 0);
  // The record being edited shows its edited values, not the stored ones.
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("UNO");
  // Record 1 is both the current row and the one in edit, so the view has to take its values from
  // the edit in progress and not from storage.
  ds->ViewRecord(1, [&] { seen = Name(*ds); });
  EXPECT_EQ(seen, "UNO");
  // Other rows cannot be written through the view.
  ds->ViewRecord(2, [&] { EXPECT_THROW(ds->FieldByName("NAME")->SetAsString("z"), EDatabaseError); });
  // The refused write and the visit to another row leave the edit of record 1 in progress.
  EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
}

TEST_F(CalcFields, OnlyTheRowsLookedAtAreComputed) {
  Rows rows;
  // The rows replace those of the fixture and hold n1 to n10000, so the text of a row can be
  // worked out from its ID.
  for (int i = 1; i <= 10000; ++i) rows.push_back({i, std::string("n").append(std::to_string(i))});
  ds->SetRows(std::move(rows));
  ds->Open();
  // Opening calculates the first row and not all 10000, so the cost of a handler doesn't grow with
  // the size of the result.
  EXPECT_EQ(calcs, 1);
  EXPECT_EQ(ds->RecordCount(), 10000);
  EXPECT_FALSE(ds->IsEmpty());
  ds->Last();
  EXPECT_EQ(calcs, 2);
  // The search passes thousands of rows without calculating them; just the row it lands on adds
  // one to the counter.
  EXPECT_TRUE(ds->Locate("ID", 5000));
  EXPECT_EQ(calcs, 3);
  // Reads a stored column of a row that is not current. It adds no calculation, as the final count
  // shows.
  EXPECT_EQ(ds->Lookup("ID", 9000, "NAME").AsString(), "n9000");
  for (int r = 100; r < 110; ++r) ds->ViewRecord(r, [] {});
  // The 3 runs so far plus one for each of the 10 rows viewed, 100 to 109.
  EXPECT_EQ(calcs, 13);
}

TEST_F(CalcFields, CalculatedFieldsAreWritableInsideOnCalcFieldsAndOnTheRecordBeingTyped) {
  ds->Open();
  // Moves to row 2, because the handler sets no CALC on row 1 and a replaced value could not be
  // told apart there.
  ds->Next();
  // Browsing: any value would be computed afresh when the row is read.
  EXPECT_THROW(ds->FieldByName("CALC")->SetAsString("x"), EDatabaseError);
  EXPECT_FALSE(ds->FieldByName("CALC")->CanModify());
  TDataSource src(nullptr);
  src.SetDataSet(ds);
  std::vector<std::string> cambios;
  // Notes a notification without a field as "*", to keep it apart from one that names the field.
  src.OnDataChange = [&](TComponent*, TField* f) { cambios.push_back(f ? f->FieldName() : "*"); };
  ds->Edit();
  // Entering edit has itself announced the record; clearing leaves only what the write to CALC
  // causes.
  cambios.clear();
  // A handler on the record being edited: the value shows, the controls hear of it, and the
  // next computing replaces it.
  const int antes = calcs;
  EXPECT_TRUE(ds->FieldByName("CALC")->CanModify());
  ds->FieldByName("CALC")->Clear();
  EXPECT_TRUE(ds->FieldByName("CALC")->IsNull());
  EXPECT_EQ(cambios, std::vector<std::string>{"CALC"});
  // Writing a calculated field doesn't run the handler, which would overwrite the value at once,
  // and doesn't mark the record as modified, since there is nothing to store.
  EXPECT_EQ(calcs, antes);
  EXPECT_FALSE(ds->Modified());
  // A change to a data field does run the handler, so the value cleared by hand gives way to
  // "DOS!".
  ds->FieldByName("NAME")->SetAsString("DOS");
  EXPECT_EQ(Calc(), "DOS!");
  // Another row seen while editing is not the record being typed.
  ds->ViewRecord(3, [&] { EXPECT_THROW(ds->FieldByName("CALC")->SetAsString("z"), EDatabaseError); });
  // Leaves the edit to repeat the check on an inserted record, the other state in which CALC
  // accepts a value.
  ds->Cancel();
  ds->Append();
  ds->FieldByName("CALC")->SetAsString("nuevo");
  EXPECT_EQ(Calc(), "nuevo");
  ds->Cancel();
  ds->First();
  // Edit has to come before the handler is swapped: entering edit calculates the row, and the new
  // handler would already raise there.
  ds->Edit();
  // A data field written from OnCalcFields is refused instead of recursing.
  ds->OnCalcFields = [](TDataSet* d) { d->FieldByName("NAME")->SetAsString("bucle"); };
  EXPECT_THROW(ds->FieldByName("ID")->SetAsInteger(5), EDatabaseError);
  // The value is stored before the handler runs, so ID keeps the 5 although the call raised, while
  // the refused write to NAME changed nothing.
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
  EXPECT_EQ(Name(*ds), "uno");
}

TEST_F(CalcFields, AFailingCalculationLeavesTheMoveDoneAndTheDataSetUsable) {
  ds->Open();
  // Installed after Open, so row 1 has already been read without trouble and the first failure
  // comes from the move to row 2.
  ds->OnCalcFields = [](TDataSet* d) {
    if (d->FieldByName("ID")->AsInteger() == 2) throw Exception("El Centro de Costo [2] ... No Existe.");
    d->FieldByName("CALC")->SetAsString("ok");
  };
  scrolls = 0;
  EXPECT_THROW(ds->Next(), Exception);
  // The position has changed by the time the row is calculated, so the error arrives with row 2
  // current and its stored fields readable.
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(Name(*ds), "dos");
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  // AfterScroll comes after the calculation in the order of events, so the exception keeps it from
  // running.
  EXPECT_EQ(scrolls, 0);
  // The failure doesn't stick: the next move goes on from row 2 and calculates row 3 normally.
  ds->Next();
  EXPECT_EQ(Calc(), "ok");
}

TEST(LookupFields, TakeTheResultOfTheMatchingRowOrStayEmpty) {
  TComponent root(nullptr);
  auto* companies = new TMemDataSet(&root);
  AddField<TSmallintField>(&root, companies, "COD_EMPR");
  AddField<TStringField>(&root, companies, "NOM_EMPR", 80);
  companies->SetRows({{1, "Empresa Uno"}, {2, "Empresa Dos"}});
  companies->Open();
  auto* records = new TMemDataSet(&root);
  AddField<TSmallintField>(&root, records, "COD_EMPR");
  auto* name = AddField<TStringField>(&root, records, "DtfNmbEmpresa", 200, TFieldKind::fkLookup);
  // The key is read from this field's own dataset, records, and matched against the lookup key
  // fields of companies. The two settings may name different columns, though here both are
  // COD_EMPR.
  name->SetKeyFields("COD_EMPR");
  name->SetLookupDataSet(companies);
  name->SetLookupKeyFields("COD_EMPR");
  name->SetLookupResultField("NOM_EMPR");
  // One row for each outcome: 1 has a match, 3 has none, and the last has a null key. The lookup
  // field takes no column of its own in these rows.
  records->SetRows({{1}, {3}, {VarNull()}});
  records->Open();

  std::vector<std::string> shown;
  // ViewRecord resolves the lookup for the row in view without moving, so record 1 is still
  // current afterwards.
  for (int r = 1; r <= 3; ++r) records->ViewRecord(r, [&] { shown.push_back(name->IsNull() ? "(vacío)" : name->AsString()); });
  EXPECT_EQ(shown, (std::vector<std::string>{"Empresa Uno", "(vacío)", "(vacío)"}));

  records->Next();
  records->Edit();
  // A change to the key field recomputes the lookup at once, before the record is posted.
  records->FieldByName("COD_EMPR")->SetAsInteger(2);
  EXPECT_EQ(name->AsString(), "Empresa Dos");

  // A closed lookup dataset gives an empty result and no error, so the record can still be edited
  // while the other dataset is shut.
  companies->Close();
  records->FieldByName("COD_EMPR")->SetAsInteger(1);
  EXPECT_TRUE(name->IsNull());
  delete companies;  // the field forgets a lookup dataset that is gone
  EXPECT_EQ(name->LookupDataSet(), nullptr);
  // Writes the key again after the deletion to show that recomputing copes with having no lookup
  // dataset.
  records->FieldByName("COD_EMPR")->SetAsInteger(2);
  EXPECT_TRUE(name->IsNull());
}

// ---- navigation and editing ------------------------------------------------------------------

TEST(Locate, OptionsAndKeys) {
  TComponent root(nullptr);
  auto* ds = new TMemDataSet(&root);
  AddField<TStringField>(&root, ds, "NAME", 20);
  AddField<TIntegerField>(&root, ds, "CODE");
  AddField<TStringField>(&root, ds, "CITY", 10);
  // The positions matter, because the cases expect record numbers. "Bogotá" and "bogota" differ in
  // case and accent, and record 3 has a null CITY for the search by null.
  ds->SetRows({{"Bogotá", 10, "Norte"}, {"bogota", 20, "Sur"}, {"Barranquilla", 30, VarNull()}, {"Cali", 40, "Sur"}, {"ÑUÑOA", 50, "Este"}});
  ds->Open();
  struct Case {
    // One name or several separated by semicolons. The cases show that upper and lower case don't
    // matter in a name and that a space after the semicolon is ignored.
    const char* fields;
    Variant key;
    TLocateOptions options;
    int recNo;  // 0: not found
  };
  // Some rules are visible only in the pairs. The text "30" finds the number 30 because the key is
  // converted to the field's type. The partial key 3 doesn't find 30, since partial matching
  // applies to text. A partial key must be the beginning of the stored value, so a key longer than
  // "Barranquilla" finds nothing. With two fields both values must match in the same row, so
  // "bogota" with "Norte" fails.
  const std::vector<Case> cases = {
      {"NAME", "bogota", 0, 2},
      {"NAME", "BOGOTA", 0, 0},
      {"NAME", "BOGOTA", loCaseInsensitive, 2},  // an accent is no case: á is not a
      {"NAME", "BOGOTÁ", loCaseInsensitive, 1},  // but á is Á
      {"NAME", "BOGOTÁ", 0, 0},
      {"NAME", "ñu", loPartialKey | loCaseInsensitive, 5},
      {"NAME", "ñu", loPartialKey, 0},
      {"NAME", "nu", loPartialKey | loCaseInsensitive, 0},
      {"NAME", "ñuñoa", loCaseInsensitive, 5},
      {"NAME", "Bar", 0, 0},
      {"NAME", "Bar", loPartialKey, 3},
      {"NAME", "bar", loPartialKey, 0},
      {"NAME", "bar", loPartialKey | loCaseInsensitive, 3},
      {"NAME", "Barranquilla y más", loPartialKey, 0},
      {"CODE", "30", 0, 3},
      {"code", 40, 0, 4},
      {"CODE", 3, loPartialKey, 0},
      {"NAME;CITY", VarArrayOf({"Cali", "Sur"}), 0, 4},
      {"NAME; CITY", VarArrayOf({"bogota", "Norte"}), 0, 0},
      {"CITY", VarNull(), 0, 3},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i) + ": " + c.fields);
    ds->First();
    // Starts each search from record 2, so a search that fails can be checked to have left the
    // position alone.
    ds->Next();
    EXPECT_EQ(ds->Locate(c.fields, c.key, c.options), c.recNo != 0);
    EXPECT_EQ(ds->RecNo(), c.recNo != 0 ? c.recNo : 2);
  }
  // A key that can't be converted to the field's type raises an error; it isn't reported as not
  // found.
  EXPECT_THROW(ds->Locate("CODE", "treinta"), EConvertError);
  // Two fields need an array of two values, so a single value is refused.
  EXPECT_THROW(ds->Locate("NAME;CITY", "Cali"), EDatabaseError);
}

TEST(Navigation, EofBofRecNoAndDelete) {
  TComponent root(nullptr);
  TMemDataSet* ds = MakeNames(&root);
  ds->Open();
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  std::vector<int> walked;
  // Eof turns true only when Next finds no further row, not on arriving at the last one. The loop
  // therefore visits row 3 before it ends, and row 3 is still current afterwards.
  while (!ds->Eof()) {
    walked.push_back(Id(*ds));
    ds->Next();
  }
  EXPECT_EQ(walked, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ds->RecNo(), 3);
  // Returns the signed distance really moved. From record 3 only two rows lie before it, so asking
  // for -5 gives -2 and sets Bof.
  EXPECT_EQ(ds->MoveBy(-5), -2);
  EXPECT_TRUE(ds->Bof());
  ds->SetRecNo(2);
  ds->Delete();  // the next row becomes current
  EXPECT_EQ(Id(*ds), 3);
  ds->Delete();  // the last one: the previous becomes current
  EXPECT_EQ(Id(*ds), 1);
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof() && ds->Bof());
  // Record numbers start at 1, so 0 stands for having no record.
  EXPECT_EQ(ds->RecNo(), 0);
  // Reading a field of an open but empty dataset gives null, unlike on a closed one, where
  // BadInput expects an error.
  EXPECT_TRUE(ds->FieldByName("NAME")->IsNull());
  EXPECT_TRUE(ds->SourceRows().empty());
}

TEST(Editing, InsertGoesBeforeTheCurrentAndAppendAfterTheLast) {
  TComponent root(nullptr);
  TMemDataSet* ds = MakeNames(&root);
  ds->Open();
  ds->Next();
  ds->Insert();
  EXPECT_EQ(ds->RecNo(), 2);
  // The record being typed already counts, before it is posted, and keeps the dataset from being
  // empty.
  EXPECT_EQ(ds->RecordCount(), 4);
  EXPECT_FALSE(ds->IsEmpty());
  ds->FieldByName("ID")->SetAsInteger(10);
  ds->Append();  // the insert is posted first
  // Posting the first insert makes four stored rows, so the appended record is the fifth.
  EXPECT_EQ(ds->RecNo(), 5);
  ds->FieldByName("ID")->SetAsInteger(20);
  ds->Post();
  std::vector<int> ids;
  for (const auto& row : ds->SourceRows()) ids.push_back(row[0].AsInteger());
  // 10 went in before 2, which was current at the time of Insert, and 20 went after the last row.
  EXPECT_EQ(ids, (std::vector<int>{1, 10, 2, 3, 20}));
}

TEST(Editing, CancelBringsTheEarlierValuesBack) {
  TComponent root(nullptr);
  TMemDataSet* ds = MakeNames(&root);
  ds->Open();
  ds->Next();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("cambiado");
  // During an edit OldValue still gives the stored value, which allows old and new to be compared
  // before the post.
  EXPECT_EQ(ds->FieldByName("NAME")->OldValue().AsString(), "dos");
  ds->Cancel();
  EXPECT_EQ(Name(*ds), "dos");
  // The edit never reached the source: index 1 of the rows is record 2, and index 1 within it is
  // NAME.
  EXPECT_EQ(ds->SourceRows()[1][1].AsString(), "dos");
  ds->Insert();
  ds->FieldByName("NAME")->SetAsString("nuevo");
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(Name(*ds), "dos");
  ds->Last();
  ds->Append();
  ds->Cancel();
  // Append had moved the view beyond the last record; cancelling returns to the record that was
  // current before, number 3.
  EXPECT_EQ(ds->RecNo(), 3);
}

TEST(Editing, AnExceptionInBeforePostKeepsTheRecordAsWritten) {
  TComponent root(nullptr);
  TMemDataSet* ds = MakeNames(&root);
  ds->FieldByName("ID")->SetRequired(true);
  // The label, not the field name, is what the message about a missing required value is checked
  // for below.
  ds->FieldByName("ID")->SetDisplayLabel("Consecutivo");
  bool refuse = true;
  // Reads refuse by reference, so the same handler blocks the first Post and lets the later ones
  // through.
  ds->BeforePost = [&](TDataSet* d) {
    d->FieldByName("NAME")->SetAsString(" ");  // written before the refusal: must stay
    if (refuse) throw Exception("Tercero No Existen en Base de Datos");
  };
  ds->Open();
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(9);
  EXPECT_THROW(ds->Post(), Exception);
  // An exception from BeforePost stops the post before anything is stored. The dataset stays in
  // insert with both the user's ID and the handler's NAME, so the user can correct the record and
  // post again.
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Id(*ds), 9);
  EXPECT_EQ(Name(*ds), " ");
  EXPECT_EQ(ds->SourceRows().size(), 3u);

  refuse = false;
  // Now the handler lets the post through, and the empty required field is what must stop it.
  ds->FieldByName("ID")->Clear();
  try {
    ds->Post();
    ADD_FAILURE() << "a record without its required field was posted";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.Message()).find("Consecutivo"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  // Supplying the missing value is enough for the same insert to be posted, which shows that two
  // failed attempts did no harm to it.
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Id(*ds), 9);
  EXPECT_EQ(ds->SourceRows().size(), 4u);
}

TEST(Editing, RefreshKeepsTheSameRecordCurrent) {
  struct Case {
    const char* name;
    bool keyed;
    // Changes a copy of the rows, which then takes the place of the source's data before Refresh.
    std::function<void(Rows&)> change;
    int expectedId;
    const char* expectedName;
  };
  // Record 2 is current in all three cases. In the first, "cero" pushes ID 2 down to index 2,
  // where it is renamed, and the key still finds it. In the second there is no key, so position 2
  // now holds "uno". In the third ID 2 is gone, so position 2 is used and holds "tres".
  const std::vector<Case> cases = {
      {"by key, a row came before it", true, [](Rows& r) { r.insert(r.begin(), std::vector<Variant>{0, "cero"}); r[2][1] = "DOS"; }, 2, "DOS"},
      {"by position without key fields", false, [](Rows& r) { r.insert(r.begin(), std::vector<Variant>{0, "cero"}); }, 1, "uno"},
      {"by position when the record is gone", true, [](Rows& r) { r.erase(r.begin() + 1); }, 3, "tres"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TComponent root(nullptr);
    TMemDataSet* ds = MakeNames(&root);
    // Takes the key mark off ID, which leaves Refresh with nothing but the position to go by.
    if (!c.keyed) ds->FieldByName("ID")->SetProviderFlags(DefaultProviderFlags);
    ds->Open();
    ds->Next();
    Rows rows = ds->SourceRows();
    c.change(rows);
    ds->SetRows(rows);
    ds->Refresh();
    EXPECT_EQ(Id(*ds), c.expectedId);
    EXPECT_EQ(Name(*ds), c.expectedName);
    EXPECT_EQ(ds->RecordCount(), static_cast<int>(rows.size()));
  }
}

// ---- field values ----------------------------------------------------------------------------

TEST(Fields, FixedWidthTextIsCutByCharacters) {
  struct Case {
    // Counted in characters, not bytes. In UTF-8 "Ñ" takes two bytes and "€" three, so a cut by
    // bytes would split them; with size 1, "€uro" must still give a whole "€".
    int size;
    const char* text;
    const char* stored;
  };
  const std::vector<Case> cases = {
      {3, "Ñandú", "Ñan"}, {5, "Ñandú", "Ñandú"}, {1, "€uro", "€"}, {8, "ABCDEFGHIJ", "ABCDEFGH"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TComponent root(nullptr);
    auto* ds = new TMemDataSet(&root);
    auto* f = AddField<TStringField>(&root, ds, "TXT", c.size);
    ds->SetRows({{c.text}});
    ds->Open();
    EXPECT_EQ(f->AsString(), c.stored);  // as fetched
    ds->Edit();
    // Empties the field first, so that the text found afterwards can only come from the assignment
    // and not from the fetch.
    f->SetAsString("");
    f->SetValue(Variant(c.text));
    EXPECT_EQ(f->AsString(), c.stored);  // as assigned
  }
}

TEST(Fields, TextThatDoesNotConvertRaisesAndLeavesTheValue) {
  TComponent root(nullptr);
  auto* ds = new TMemDataSet(&root);
  AddField<TIntegerField>(&root, ds, "INT");
  AddField<TSmallintField>(&root, ds, "SMALL");
  AddField<TFloatField>(&root, ds, "FLOAT");
  AddField<TDateTimeField>(&root, ds, "DATE");
  AddField<TBooleanField>(&root, ds, "BOOL");
  ds->SetRows({{5, 7, 1.5, TDateTime(45000), true}});
  ds->Open();
  ds->Edit();
  ds->Post();  // not modified afterwards: a refused text must not count as a change
  ds->Edit();
  struct Case {
    const char* field;
    const char* text;
  };
  // Covers text that isn't a number as well as numbers that don't fit: 99999999999 is beyond 32
  // bits and 40000 is beyond the 16-bit maximum of 32767. A fraction is refused for an integer
  // field when it comes as text.
  const std::vector<Case> cases = {{"INT", "12a"},        {"INT", "1.5"},     {"INT", "99999999999"},
                                   {"SMALL", "40000"},    {"FLOAT", "1,2,3"}, {"FLOAT", "abc"},
                                   {"DATE", "32/13/2020"}, {"BOOL", "quizás"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
    TField* f = ds->FieldByName(c.field);
    // Copied before the attempt, so the check below can tell that the refused text left the
    // earlier value in place.
    const Variant before = f->Value();
    try {
      f->SetAsString(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      // The message must quote the text that was refused, so the user can see what was wrong.
      EXPECT_NE(std::string(e.Message()).find(std::string("'") + c.text + "'"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(f->Value(), before);
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_FALSE(ds->Modified());
  }
  // What does convert lands in the field's own type; an empty text is null.
  ds->FieldByName("SMALL")->SetAsString(" -32768 ");
  // Surrounding spaces are ignored, and -32768 is the lowest value a 16-bit field can hold.
  EXPECT_EQ(ds->FieldByName("SMALL")->AsInteger(), -32768);
  ds->FieldByName("INT")->SetAsFloat(2.5);
  // A number, unlike the text "1.5", is accepted and loses its fraction. Both cutting and rounding
  // halves to even give 2 here, so this check doesn't tell the two apart.
  EXPECT_EQ(ds->FieldByName("INT")->AsInteger(), 2);
  ds->FieldByName("FLOAT")->SetAsString("");
  EXPECT_TRUE(ds->FieldByName("FLOAT")->IsNull());
  // Reading a null as a number gives zero, so IsNull is needed to tell it from a stored 0.
  EXPECT_EQ(ds->FieldByName("FLOAT")->AsFloat(), 0.0);
}

TEST(Fields, DefaultFieldsComeFromTheFetchAndDeclaredOnesStay) {
  TComponent root(nullptr);
  auto* ds = new TMemDataSet(&root);
  ds->SetName("QryRmt");
  ds->SetColumns({{"RMT_DIST", TFieldType::ftInteger, 0, false}, {"NOM", TFieldType::ftString, 4, false}});
  ds->SetRows({{VarNull(), "abcdef"}});
  // No field was declared, so Open creates one for each column of the fetch, with the column's
  // type and size.
  ds->Open();
  ASSERT_EQ(ds->FieldCount(), 2);
  EXPECT_TRUE(ds->DefaultFields());
  EXPECT_TRUE(ds->FieldByName("RMT_DIST")->IsNull());
  EXPECT_EQ(ds->FieldByName("rmt_dist")->DataType(), TFieldType::ftInteger);
  EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "abcd");
  ds->Close();
  // Fields made by Open disappear at Close, so pointers to them must not be kept beyond it.
  EXPECT_EQ(ds->FieldCount(), 0);

  // Declared fields are kept as declared; one the fetch does not answer stops the open.
  auto* declared = new TMemDataSet(&root);
  declared->SetName("QryNmNccon");
  AddField<TStringField>(&root, declared, "NOM", 2)->SetDisplayLabel("Nombre");
  // The column descriptions can still be read from the first dataset after it has been closed.
  declared->SetColumns(ds->Columns());
  declared->SetRows({{1, "abcdef"}});
  declared->Open();
  // The column without a declared field is skipped and doesn't add one. NOM keeps its declared
  // size of 2, so it shows "ab" and not the "abcd" that the column's size of 4 would give.
  EXPECT_EQ(declared->FieldCount(), 1);
  EXPECT_EQ(declared->FieldByName("NOM")->AsString(), "ab");
  EXPECT_EQ(declared->FieldByName("NOM")->DisplayLabel(), "Nombre");
  declared->Close();
  // Declares a field that no column answers. The dataset was closed first, and closing kept the
  // declared NOM.
  AddField<TStringField>(&root, declared, "FALTA");
  try {
    declared->Open();
    ADD_FAILURE() << "opened without its column";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "QryNmNccon: Campo 'FALTA' no encontrado");
  }
  // A failed open leaves the dataset closed, with both declared fields still in place.
  EXPECT_FALSE(declared->Active());
  EXPECT_EQ(declared->FieldCount(), 2);
}

// ---- bad input -------------------------------------------------------------------------------

TEST(BadInput, RaisesEDatabaseErrorNamingTheDataSetAndChangesNothing) {
  struct Case {
    const char* name;
    bool open;
    Rows rows;
    std::function<void(TDataSet&)> op;
    // A piece of text that must appear in the message after the dataset's name, so the error tells
    // what was wrong and where.
    const char* mentions;
  };
  const Rows three = {{1, "uno"}, {2, "dos"}, {3, "tres"}};
  const std::vector<Case> cases = {
      {"first on closed", false, three, [](TDataSet& ds) { ds.First(); }, "cerrado"},
      {"next on closed", false, three, [](TDataSet& ds) { ds.Next(); }, "cerrado"},
      {"eof on closed", false, three, [](TDataSet& ds) { (void)ds.Eof(); }, "cerrado"},
      {"record count on closed", false, three, [](TDataSet& ds) { (void)ds.RecordCount(); }, "cerrado"},
      {"locate on closed", false, three, [](TDataSet& ds) { ds.Locate("ID", 1); }, "cerrado"},
      {"field read on closed", false, three, [](TDataSet& ds) { (void)ds.FieldByName("NAME")->AsString(); }, "cerrado"},
      {"insert on closed", false, three, [](TDataSet& ds) { ds.Insert(); }, "cerrado"},
      {"refresh on closed", false, three, [](TDataSet& ds) { ds.Refresh(); }, "cerrado"},
      {"post in browse", true, three, [](TDataSet& ds) { ds.Post(); }, "edición"},
      {"field write in browse", true, three, [](TDataSet& ds) { ds.FieldByName("NAME")->SetAsString("x"); }, "edición"},
      {"edit on empty", true, {}, [](TDataSet& ds) { ds.Edit(); }, "vacío"},
      {"delete on empty", true, {}, [](TDataSet& ds) { ds.Delete(); }, "vacío"},
      {"unknown field", true, three, [](TDataSet& ds) { ds.FieldByName("COD_NADA"); }, "Campo 'COD_NADA' no encontrado"},
      {"unknown locate field", true, three, [](TDataSet& ds) { ds.Locate("COD_NADA", 1); }, "COD_NADA"},
      {"view out of range", true, three, [](TDataSet& ds) { ds.ViewRecord(4, [] {}); }, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TComponent root(nullptr);
    TMemDataSet* ds = MakeNames(&root, c.rows);
    if (c.open) ds->Open();
    // Remembered before the operation, because the closed cases and the open ones expect different
    // states afterwards.
    const TDataSetState state = ds->State();
    try {
      c.op(*ds);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the dataset's name.
      EXPECT_EQ(e.Message().rfind("QryPrueba: ", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(c.mentions), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ds->State(), state);
    EXPECT_EQ(ds->SourceRows(), c.rows);
    if (c.open) {
      EXPECT_EQ(ds->RecordCount(), static_cast<int>(c.rows.size()));
      ds->First();  // still usable
    }
  }
}

// ---- parameters ------------------------------------------------------------------------------

TEST(Params, ParseSQLMakesOneParameterPerMarker) {
  struct Case {
    const char* sql;
    std::vector<std::string> names;
    // The text as it goes to the database, with a question mark for each parameter marker.
    const char* parsed;
  };
  // A repeated name adds a question mark but no second parameter, and case is ignored: :pcodempr
  // joins :PCODEMPR. Colons inside single or double quotes are plain text, also after a doubled
  // quote as in 'O''Brien :x'. A double colon becomes a single one, and a colon followed by a
  // space stays as it is. A name ends at the first character that can't belong to it, such as the
  // closing bracket after :m.
  const std::vector<Case> cases = {
      {"WHERE COD_EMPR = :PCODEMPR AND\r\n COD_CONT = :PCODCONT AND X = :pcodempr", {"PCODEMPR", "PCODCONT"},
       "WHERE COD_EMPR = ? AND\r\n COD_CONT = ? AND X = ?"},
      {"WHERE A = ':NO' AND B = \":NADA\" AND C = :SI", {"SI"}, "WHERE A = ':NO' AND B = \":NADA\" AND C = ?"},
      {"WHERE N = 'O''Brien :x' AND M=:m)", {"m"}, "WHERE N = 'O''Brien :x' AND M=?)"},
      {"SELECT a::int, :p_1, ':'", {"p_1"}, "SELECT a:int, ?, ':'"},
      {"SELECT 1 : 2", {}, "SELECT 1 : 2"},
      {"WHERE a.rmt_aniv = :prmtaniv", {"prmtaniv"}, "WHERE a.rmt_aniv = ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TParams params;
    // Passing true also rebuilds the parameter list from the markers; with false just the text
    // would be returned.
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.parsed);
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name());
    EXPECT_EQ(names, c.names);
  }
}

TEST(Params, ReplacingTheTextKeepsDeclaredParametersOfTheSameName) {
  TParams params;
  TParam* company = params.CreateParam(TFieldType::ftSmallint, "PCODEMPR");
  company->SetValue(5);
  params.CreateParam(TFieldType::ftInteger, "VIEJO");
  params.ParseSQL("WHERE X = :NUEVO AND COD_EMPR = :pcodempr", false);
  // The two parameters counted here are still the declared ones, PCODEMPR and VIEJO.
  EXPECT_EQ(params.Count(), 2);  // only parsed
  params.ParseSQL("WHERE X = :NUEVO AND COD_EMPR = :pcodempr", true);
  ASSERT_EQ(params.Count(), 2);
  // The list follows the order of the markers in the text, so the declared parameter moves from
  // position 0 to 1 and the new one, still without a value, takes its place.
  EXPECT_EQ(params[0].Name(), "NUEVO");
  EXPECT_TRUE(params[0].IsNull());
  // The very same object is kept, not a copy, so a pointer obtained before the text was replaced
  // still works.
  EXPECT_EQ(params.Items(1), company);
  EXPECT_EQ(company->DataType(), TFieldType::ftSmallint);
  EXPECT_EQ(company->AsInteger(), 5);
  // A declared parameter that the new text doesn't mention is dropped.
  EXPECT_EQ(params.FindParam("VIEJO"), nullptr);
}

TEST(Params, ValuesByPositionAndByName) {
  TComponent owner(nullptr);
  // The owner's name becomes the prefix of the message for an unknown parameter.
  owner.SetName("QryDistProp");
  TParams params(&owner);
  params.CreateParam(TFieldType::ftSmallint, "cod_empr");
  params.CreateParam(TFieldType::ftFloat, "cod_empl");
  params.CreateParam(TFieldType::ftString, "nro_cont")->SetValue("");
  EXPECT_FALSE(params[2].IsNull());  // the empty text is a value

  params.ParamByName("COD_EMPR")->SetValue("12");  // a text for a 16-bit parameter
  // SetValue converts to the parameter's declared type, so the text "12" is held as an integer.
  EXPECT_EQ(params[0].Value().VarType(), TVarType::varInteger);
  EXPECT_EQ(params[0].AsSmallInt(), 12);
  EXPECT_THROW(params[0].SetValue("12a"), EConvertError);
  EXPECT_THROW(params[0].SetValue(40000), EConvertError);
  // Both refused values, one not a number and one too large for 16 bits, leave the earlier 12 in
  // place.
  EXPECT_EQ(params[0].AsInteger(), 12);
  params[1].SetValue(7);
  EXPECT_EQ(params[1].Value().VarType(), TVarType::varDouble);
  params.ParamByName("nro_cont")->SetAsInteger(3);
  // Unlike SetValue, which keeps the declared type, SetAsInteger changes the type of the parameter
  // to integer.
  EXPECT_EQ(params[2].DataType(), TFieldType::ftInteger);
  EXPECT_EQ(params[2].AsString(), "3");
  params[1].Clear();
  EXPECT_TRUE(params[1].IsNull());
  EXPECT_EQ(params[1].AsFloat(), 0.0);
  try {
    params.ParamByName("cod_nada");
    ADD_FAILURE() << "found";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "QryDistProp: Parámetro 'cod_nada' no encontrado");
  }
  // Positions start at 0, so with three parameters 3 is the first one out of range.
  EXPECT_THROW(params.Items(3), EDatabaseError);
}

// ---- data sources and data links -------------------------------------------------------------

struct LogLink : TDataLink {
  std::vector<std::string> log;
  std::string pending;  // what the "control" holds and writes at UpdateData
  // Asks the link for its state and takes no argument, so the log also proves that the link is up
  // to date when it is notified.
  void ActiveChanged() override { log.push_back(Active() ? "Active" : "Inactive"); }
  void EditingChanged() override { log.push_back(Editing() ? "Editing" : "NotEditing"); }
  void DataSetChanged() override { log.emplace_back("DataSetChanged"); }
  void DataSetScrolled(int d) override { log.push_back("Scrolled:" + std::to_string(d)); }
  void RecordChanged(TField* f) override { log.push_back("Record:" + (f ? f->FieldName() : std::string("-"))); }
  void UpdateData() override {
    log.emplace_back("UpdateData");
    // Writes the pending text as a control would, just before the post. The write doesn't come
    // back to the link: the list expected in the first test has no "Record:NAME" after
    // "UpdateData".
    if (!pending.empty()) DataSet()->FieldByName("NAME")->SetAsString(pending);
  }
};

TEST(DataLinks, HearStateRecordAndUpdateNotifications) {
  TComponent root(nullptr);
  TMemDataSet* ds = MakeNames(&root);
  auto* src = new TDataSource(&root);
  src->SetDataSet(ds);
  LogLink link;
  link.SetDataSource(src);
  // Attaching to a source whose dataset is closed tells the link nothing, because it was inactive
  // already.
  EXPECT_TRUE(link.log.empty());
  ds->Open();
  ds->Next();
  EXPECT_TRUE(link.Edit());  // AutoEdit through the source
  ds->FieldByName("NAME")->SetAsString("x");
  // Set after NAME was given "x", so the post shows which one wins: the link writes during
  // UpdateData, and "tecleado" replaces "x".
  link.pending = "tecleado";
  ds->Post();
  EXPECT_EQ(Name(*ds), "tecleado");
  // Open gives the first two entries and Next gives "Scrolled:1". The link's Edit gives "Editing"
  // and "Record:-", the write to NAME gives "Record:NAME", and Post gives the last three.
  EXPECT_EQ(link.log, (std::vector<std::string>{"Active", "DataSetChanged", "Scrolled:1", "Editing", "Record:-",
                                                "Record:NAME", "UpdateData", "NotEditing", "DataSetChanged"}));
  link.log.clear();
  ds->DisableControls();
  ds->First();
  ds->Last();
  EXPECT_TRUE(link.log.empty());
  // The two moves made while controls were disabled arrive as a single "DataSetChanged" when they
  // are enabled again.
  ds->EnableControls();
  link.SetReadOnly(true);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse) << "a read-only link must not start editing";
  src->SetEnabled(false);
  // Disabling the source has already told the link that it is inactive, so closing the dataset
  // adds no second "Inactive".
  ds->Close();
  EXPECT_EQ(link.log, (std::vector<std::string>{"DataSetChanged", "Inactive"}));
}

TEST(DataLinks, EitherSideMayGoFirst) {
  TComponent root(nullptr);
  TMemDataSet* ds = MakeNames(&root);
  auto* src = new TDataSource(&root);
  src->SetDataSet(ds);
  // Held by pointer so that the test can choose when it goes: here after the dataset and the
  // source.
  auto link = std::make_unique<LogLink>();
  link->SetDataSource(src);
  ds->Open();
  delete ds;  // its fields go with it, and the source sees it closed
  EXPECT_EQ(src->DataSet(), nullptr);
  EXPECT_EQ(src->State(), TDataSetState::dsInactive);
  // The link follows through the source: without a dataset it can't be active, although nobody
  // called Close.
  EXPECT_FALSE(link->Active());
  delete src;
  EXPECT_EQ(link->DataSource(), nullptr);
  // The source is already gone, so destroying the link must not try to detach from it.
  link.reset();
}

TEST(DataSetLifetime, FreeingTheOwnerRunsNoHandlers) {
  // Lives outside the inner block, so it can still be read after the owner has been destroyed.
  int events = 0;
  {
    TComponent root(nullptr);
    TMemDataSet* ds = MakeNames(&root);
    auto* src = new TDataSource(&root);
    src->SetDataSet(ds);
    ds->Open();
    ds->Edit();
    // Assigned after Open and Edit, so anything counted can come only from the destruction. The
    // dataset is destroyed open and in edit, which in normal use would lead to these events.
    ds->BeforeClose = ds->AfterClose = ds->BeforeCancel = [&](TDataSet*) { ++events; };
    src->OnStateChange = [&](TComponent*) { ++events; };
  }
  EXPECT_EQ(events, 0);
}

// ---- extension points ------------------------------------------------------------------------

class HookedDataSet : public TMemDataSet {
public:
  using TMemDataSet::TMemDataSet;
  std::vector<std::string> log;
  // While true, the hooks raise before calling the base class, so the source's rows are not
  // touched.
  bool refuse = false;
  using TDataSet::CurrentRow;
  using TDataSet::FindRowById;
  using TDataSet::InsertRow;
  using TDataSet::RemoveRow;
  using TDataSet::RowId;
  using TDataSet::RowValues;
  using TDataSet::SetRowValues;

protected:
  static std::string Show(const std::vector<Variant>& v) {
    std::string s;
    for (const Variant& x : v) {
      if (!s.empty()) s += ',';
      s += x.IsNull() ? std::string("null") : x.AsString();
    }
    return s;
  }
  void RowInserted(int row, const std::vector<Variant>& nv) override {
    log.push_back("ins " + std::to_string(row) + " [" + Show(nv) + "]");
    if (refuse) throw Exception("rechazado");
    // The base class writes the row to the source, so an override that leaves out this call would
    // lose the change.
    TMemDataSet::RowInserted(row, nv);
  }
  void RowModified(int row, const std::vector<Variant>& ov, const std::vector<Variant>& nv) override {
    log.push_back("mod " + std::to_string(row) + " [" + Show(ov) + "] [" + Show(nv) + "]");
    if (refuse) throw Exception("rechazado");
    TMemDataSet::RowModified(row, ov, nv);
  }
  void RowDeleted(int row, const std::vector<Variant>& ov) override {
    // Reads the row by index inside the hook to show that it is still stored at that moment: the
    // dataset drops it only after the hook has returned.
    log.push_back("del " + std::to_string(row) + " [" + Show(ov) + "] stored [" + Show(RowValues(row)) + "]");
    if (refuse) throw Exception("rechazado");
    TMemDataSet::RowDeleted(row, ov);
  }
};

TEST(ExtensionPoints, StoredChangesReachTheHooksAndRowsCanBeRestored) {
  TComponent root(nullptr);
  auto* ds = new HookedDataSet(&root);
  AddField<TIntegerField>(&root, ds, "ID");
  AddField<TStringField>(&root, ds, "NAME", 10);
  ds->SetRows({{1, "uno"}, {2, "dos"}});
  ds->Open();
  ds->Next();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("DOS");
  ds->Post();
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(3);
  ds->Post();
  ds->First();
  ds->Delete();
  // Hooks count rows from 0, so record 2 appears as row 1. The insert went in before [2,DOS] and
  // took over its index, and the delete then removed row 0.
  EXPECT_EQ(ds->log, (std::vector<std::string>{"mod 1 [2,dos] [2,DOS]", "ins 1 [3,null]", "del 0 [1,uno] stored [1,uno]"}));

  // A refused change keeps what the user wrote, and the stored row stays as it was.
  ds->refuse = true;
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("tres");
  EXPECT_THROW(ds->Post(), Exception);
  EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Name(*ds), "tres");
  // Row 0 is the record inserted without a NAME, and the refused post has left that null in
  // storage.
  EXPECT_TRUE(ds->RowValues(0)[1].IsNull());
  // Gives up the refused edit, so that the delete below starts from the browse state.
  ds->Cancel();
  EXPECT_THROW(ds->Delete(), Exception);
  EXPECT_EQ(ds->RecordCount(), 2);
  ds->refuse = false;

  // Rows restored by the subclass: identities stay with their rows; the view and controls follow.
  const uint64_t second = ds->RowId(1);
  int changes = 0;
  auto* src = new TDataSource(&root);
  src->SetDataSet(ds);
  src->OnDataChange = [&](TComponent*, TField*) { ++changes; };
  ds->InsertRow(0, {1, "uno"});
  EXPECT_EQ(Id(*ds), 3);  // the same record stays current
  // The new row 0 pushes the current record from index 0 to 1 and the other from 1 to 2, while the
  // identity taken earlier still finds its row.
  EXPECT_EQ(ds->CurrentRow(), 1);
  EXPECT_EQ(ds->FindRowById(second), 2);
  ds->SetRowValues(1, {3, "restaurado"});
  EXPECT_EQ(Name(*ds), "restaurado");
  ds->RemoveRow(0);
  EXPECT_EQ(ds->FindRowById(second), 1);
  EXPECT_EQ(Id(*ds), 3);
  // One notification for each of the three direct changes to the rows.
  EXPECT_EQ(changes, 3);
  ds->Edit();
  // Row 0 is being edited, and replacing its stored values underneath the edit is refused.
  EXPECT_THROW(ds->SetRowValues(0, {3, "x"}), EDatabaseError);
}

// ---- stored rows -----------------------------------------------------------------------------

// Keeps whatever it is given, so every kind of variant reaches the stored rows.
class TRawField : public TField {
public:
  explicit TRawField(TComponent* AOwner) : TField(AOwner, TFieldType::ftUnknown) {}
  // Returns the value without converting it, which lets arrays, empty variants and mixed kinds
  // reach storage.
  Variant Coerce(const Variant& v) const override { return v; }
};

// Same kind and value; doubles and dates with their sign, so -0.0 is not 0.0.
bool Identical(const Variant& a, const Variant& b) {
  if (a.VarType() != b.VarType()) return false;
  switch (a.VarType()) {
    case TVarType::varDouble:
    // -0.0 == 0.0 is true in C++, so the sign bit is compared as well.
    case TVarType::varDate: return a.AsFloat() == b.AsFloat() && std::signbit(a.AsFloat()) == std::signbit(b.AsFloat());
    case TVarType::varArray:
      if (a.ArrayLength() != b.ArrayLength()) return false;
      for (int i = 0; i < a.ArrayLength(); ++i)
        if (!Identical(a[i], b[i])) return false;
      return true;
    default: return a == b;
  }
}

std::string Shown(const Variant& v) {
  if (v.IsArray()) {
    std::string s = "[";
    for (int i = 0; i < v.ArrayLength(); ++i) s += (i ? "," : "") + Shown(v[i]);
    return s + "]";
  }
  // Puts the kind in front of the text, so a failure between values that print alike can still be
  // understood.
  return v.TypeName() + ":" + v.AsString();
}

TEST(StoredRows, EveryKindOfValueReadsBackAsItWasWritten) {
  const TBlob bytes300{[] {
    std::string b;
    // Covers all 256 byte values and then starts over, since the cast to char keeps the low eight
    // bits; bytes that end strings or lie outside ASCII are included.
    for (int i = 0; i < 300; ++i) b += static_cast<char>(i);
    return b;
  }()};
  // Null and the empty Variant() are different kinds. Storage has to keep them apart, while fields
  // show both as null.
  const Variant null = Variant::Null();
  // I largeint, F float, S text, D date, B blob, L boolean, R any variant as given.
  Rows want = {
      {null, null, null, null, null, null, null},
      {0, 0.0, "a", EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), TBlob{std::string(1, '\0')}, false, ""},
      {-1, -0.0, "Ñandú €𝄞", EncodeDateTime(1899, 12, 29, 6, 0, 0, 1), TBlob{std::string("a\0b\xff", 4)}, true,
       Variant()},
      {INT64_MIN, 1e308, std::string("x\0y", 3), EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), bytes300, null,
       VarArrayOf({INT64_MAX, "dos", null, -0.0, VarArrayOf({})})},
      {INT64_MAX, -std::numeric_limits<double>::denorm_min(), std::string(200, 'x') + "ñ",
       EncodeDateTime(1, 1, 1, 0, 0, 0, 0), null, false, -65},
      {64, 2.5, "  dos espacios  ", null, TBlob{"z"}, null, TBlob{}},
  };

  TComponent root(nullptr);
  auto* ds = new TMemDataSet(&root);
  AddField<TLargeintField>(&root, ds, "I");
  AddField<TFloatField>(&root, ds, "F");
  // Wide enough that the longest text, 201 characters, isn't cut.
  AddField<TStringField>(&root, ds, "S", 1000);
  AddField<TDateTimeField>(&root, ds, "D");
  AddField<TBlobField>(&root, ds, "B");
  AddField<TBooleanField>(&root, ds, "L");
  AddField<TRawField>(&root, ds, "R");
  ds->SetRows(want);
  ds->Open();

  // Fields read empty as null; everything else comes back as it went in.
  auto expectRows = [&](const char* moment) {
    // A failed ASSERT leaves only this lambda, so the test itself goes on with the next step.
    ASSERT_EQ(ds->RecordCount(), static_cast<int>(want.size())) << moment;
    ds->First();
    for (size_t r = 0; r < want.size(); ++r, ds->Next())
      for (int c = 0; c < ds->FieldCount(); ++c) {
        const Variant expected = want[r][c].IsEmpty() ? null : want[r][c];
        const Variant got = ds->Fields(c)->Value();
        EXPECT_TRUE(Identical(got, expected)) << moment << ", row " << r << ", field " << ds->Fields(c)->FieldName()
                                              << ": " << Shown(got) << " instead of " << Shown(expected);
      }
  };
  // What the hooks handed the source, kinds included (an empty variant stays empty).
  auto expectSource = [&](const char* moment) {
    ASSERT_EQ(ds->SourceRows().size(), want.size()) << moment;
    for (size_t r = 0; r < want.size(); ++r)
      for (size_t c = 0; c < want[r].size(); ++c)
        EXPECT_TRUE(Identical(ds->SourceRows()[r][c], want[r][c]))
            << moment << ", row " << r << ", column " << c << ": " << Shown(ds->SourceRows()[r][c]) << " instead of "
            << Shown(want[r][c]);
  };
  expectRows("open");

  // Searches read single columns out of the packed rows.
  for (size_t r = 0; r < want.size(); ++r) {
    if (want[r][2].IsNull()) continue;
    // The texts in S all differ, so a match can be only the row it was taken from.
    EXPECT_TRUE(ds->Locate("S", want[r][2])) << r;
    EXPECT_EQ(ds->RecNo(), static_cast<int>(r) + 1);
    if (want[r][0].IsNull()) continue;
    // Several result fields come back as an array in the order asked for, B at 0 and R at 1.
    const Variant found = ds->Lookup("I", want[r][0], "B;R");
    EXPECT_TRUE(Identical(found[0], want[r][4]) && Identical(found[1], want[r][6].IsEmpty() ? null : want[r][6])) << r;
  }

  // Every row takes the next one's values, so each is packed again in a different size.
  const Rows before = want;
  ds->First();
  for (size_t r = 0; r < want.size(); ++r, ds->Next()) {
    ds->Edit();
    // Takes the values from before, because want is overwritten on the way: when the last row
    // wraps round to row 0, want[0] already holds other values.
    for (int c = 0; c < ds->FieldCount(); ++c) ds->Fields(c)->SetValue(before[(r + 1) % before.size()][c]);
    ds->Post();
    want[r] = before[(r + 1) % before.size()];
  }
  expectSource("after the edits");
  expectRows("after the edits");
  ds->Refresh();
  expectRows("after a refresh");

  // Many edits of one row leave bytes behind; the rows read the same once they are reclaimed.
  ds->SetRecNo(2);
  for (int k = 0; k < 40; ++k) {
    ds->Edit();
    // The blob grows from 1000 to 1039 bytes over the rounds and changes its letter, so a leftover
    // from an earlier round would be noticed.
    want[1][4] = TBlob{std::string(1000 + k, static_cast<char>('a' + k % 26))};
    ds->FieldByName("B")->SetValue(want[1][4]);
    ds->Post();
  }
  expectRows("after many edits");
  expectSource("after many edits");

  // An inserted row is packed like the fetched ones.
  ds->Append();
  for (int c = 0; c < ds->FieldCount(); ++c) ds->Fields(c)->SetValue(want[2][c]);
  ds->Post();
  // Append stores the record after the last one, so the expected row goes to the end too.
  want.push_back(want[2]);
  expectSource("after an insert");
  // The appended record is still current after Post, so this removes exactly that one.
  ds->Delete();
  want.pop_back();
  expectRows("after a delete");
}

}  // namespace
