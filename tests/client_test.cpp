// Client datasets over the application server on a real SQLite file: command text and
// parameters, declared fields, ReConsultar, the change log and its refusals, the late-bound call.
#include <gtest/gtest.h>

#include "base/Ugnlibre.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "db/Fields.h"
#include "fixture_db.h"

namespace {

// Every component hangs from Owner, which frees them. The member order matters: Owner must exist
// before Conn and Libre are built on it, and Db, declared first, is destroyed last, after the
// components that use it.
class ClientTest : public ::testing::Test {
protected:
  TFixtureDb Db;
  TComponent Owner{nullptr};
  SDCOMConnection* Conn = new SDCOMConnection(&Owner);
  TDtmGnLibre* Libre = new TDtmGnLibre(&Owner);

  // The connection is only configured here. It is made when a dataset first opens, which lets a
  // test replace the login beforehand.
  void SetUp() override {
    RegisterPelmoServer();
    Conn->SetServerGUID(kFixtureGuid);
    Conn->SetServerName(kPelmoServerName);
    Conn->SetLogin(Db.Login());
  }
  // Returns the dataset closed, so the caller can still declare fields or give parameter values
  // before opening it.
  SClientDataSet* Dataset(const std::string& provider, const std::vector<std::string>& lines) {
    auto* ds = new SClientDataSet(&Owner);
    ds->SetProviderName(provider);
    ds->SetRemoteServer(Conn);
    for (const auto& l : lines) ds->SQL().Add(l);
    return ds;
  }
  // The record dataset, with its key flags, as the data module declares it in part.
  SClientDataSet* Pelmo() {
    // The default fields exist only once the dataset is open, so the key flags have to be set
    // after Open.
    SClientDataSet* ds = Dataset("DtsPNmPelmo", {"SELECT * FROM NM_PELMO WHERE COD_EMPR = 1"});
    ds->SetSMainTable("NM_PELMO");
    ds->Open();
    for (const char* key : {"COD_EMPR", "RMT_DIST", "FEC_HIST"})
      ds->FieldByName(key)->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
    return ds;
  }
  // Reads through a separate connection, so changes still held in a client's log do not show.
  // Returns -1 when the row does not exist.
  double StoredPorDist(int empr, int rmt) {
    auto raw = Db.OpenRaw();
    auto rows = raw->Query("SELECT POR_DIST FROM NM_PELMO WHERE COD_EMPR = :E AND RMT_DIST = :R",
                           {{"E", TFieldType::ftInteger, empr}, {"R", TFieldType::ftInteger, rmt}}).Rows;
    return rows.empty() ? -1 : rows[0][0].AsFloat();
  }
};

TEST_F(ClientTest, SqlAndCommandTextStayInStepAndMakeParameters) {
  auto* ds = Dataset("DtsPTemporal", {});
  ds->SQL().Add("SELECT NOM_CONT FROM NM_NCCON");
  ds->SQL().Add("WHERE COD_EMPR = :CODEMPR AND COD_CONT = :CODCONT");
  // Every line ends in a line break, the last one included.
  EXPECT_EQ(ds->CommandText(), "SELECT NOM_CONT FROM NM_NCCON\r\nWHERE COD_EMPR = :CODEMPR AND COD_CONT = :CODCONT\r\n");
  ASSERT_EQ(ds->Params().Count(), 2);
  EXPECT_EQ(ds->Params()[0].Name(), "CODEMPR");

  // By name on a dataset that declared none, then by position.
  ds->ParamByName("codempr")->SetAsInteger(1);
  // Position 1 is the second name in the text, CODCONT. Names are matched without regard to case,
  // as "codempr" shows.
  ds->Params()[1].SetAsInteger(20);
  ds->Open();
  EXPECT_EQ(ds->FieldByName("NOM_CONT")->AsString(), "Aportes");

  // New text, used at the next open; the parameters follow it.
  ds->SetCommandText("SELECT COUNT(*) AS N FROM NM_NCCON WHERE COD_EMPR = :E");
  EXPECT_EQ(ds->SQL().Count(), 1);
  EXPECT_EQ(ds->Params().Count(), 1);
  // The text and parameters are already new, but the rows read with the old text stay until the
  // dataset is closed and opened.
  EXPECT_EQ(ds->FieldByName("NOM_CONT")->AsString(), "Aportes");
  ds->Close();
  ds->ParamByName("E")->SetAsInteger(1);
  ds->Open();
  EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 3);
  // The parameters were rebuilt from the new text, so a name that was only in the old one is gone.
  EXPECT_THROW(ds->ParamByName("CODEMPR"), EDatabaseError);
}

TEST_F(ClientTest, DeclaredFieldsKeepTheirTypesAndWidths) {
  auto* ds = Dataset("DtsPNmNccon", {"SELECT NOM_CONT, TIP_CONT", "FROM NM_NCCON",
                                     "WHERE COD_EMPR = :PCODEMPR AND", "               COD_CONT = :PCODCONT"});
  // Fields attached before the first open are the declared ones: the dataset uses them with their
  // own sizes instead of making default fields from the columns.
  auto* nom = new TStringField(&Owner);
  nom->SetFieldName("NOM_CONT");
  nom->SetSize(4);
  nom->SetDataSet(ds);
  auto* tip = new TStringField(&Owner);
  tip->SetFieldName("TIP_CONT");
  tip->SetSize(1);
  tip->SetDataSet(ds);
  // The values are assigned in the order of the parameters in the text: 1 to PCODEMPR and 10 to
  // PCODCONT.
  Libre->ReConsultar(ds, {1, 10});
  EXPECT_EQ(ds->FieldCount(), 2);
  EXPECT_EQ(ds->FieldByName("NOM_CONT")->AsString(), "Suel");  // declared width, not the column's
  EXPECT_EQ(ds->FieldByName("TIP_CONT")->DataType(), TFieldType::ftString);
}

TEST_F(ClientTest, ReConsultarEndsOpenOnTheFirstRowForExactlyThoseValues) {
  auto* ds = Dataset("DtsPNmNccdi", {"SELECT COD_CAMP FROM NM_NCCDI", "WHERE COD_EMPR = :PCODEMPR AND",
                                     "               COD_CONT = :PCODCONT", "ORDER BY SEC_CAMP "});
  ASSERT_FALSE(ds->Active());
  Libre->ReConsultar(ds, {1, 10});
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->FieldByName("COD_CAMP")->AsString(), "COD_TNOM");
  // Leaves the first row on purpose, so that a position kept from the earlier query would be
  // noticed.
  ds->Last();
  Libre->ReConsultar(ds, {1, 20});  // open on other values, away from the first row
  EXPECT_TRUE(ds->Active());
  EXPECT_TRUE(ds->IsEmpty());
  Libre->ReConsultar(ds, {1, 10});
  EXPECT_EQ(ds->RecNo(), 1);
  EXPECT_EQ(ds->FieldByName("COD_CAMP")->AsString(), "COD_TNOM");

  // One value for two parameters is refused; leaving the second with its old value would read the
  // wrong rows.
  EXPECT_THROW(Libre->ReConsultar(ds, {1}), EDatabaseError);
  EXPECT_THROW(Libre->ReConsultar(ds, {1, "diez"}), EConvertError);  // reaches the caller
}

TEST_F(ClientTest, ServerErrorsReachTheCaller) {
  auto* bad = Dataset("DtsPTemporal", {"SELECT NADA FROM NO_EXISTE"});
  EXPECT_THROW(bad->Open(), EDatabaseError);
  EXPECT_FALSE(bad->Active());
  auto* unknown = Dataset("DtsPNoExiste", {"SELECT 1"});
  // An unknown provider name is accepted when it is set and fails at the open.
  EXPECT_THROW(unknown->Open(), EDatabaseError);
  auto* write = Dataset("DtsPTemporal", {"DELETE FROM NM_PELMO"});
  EXPECT_THROW(write->Open(), EDatabaseError);
  // The open must refuse a writing statement before running it: had the delete run, the row would
  // be missing and this would give -1.
  EXPECT_GT(StoredPorDist(1, 1), 0);
}

TEST_F(ClientTest, ApplyUpdatesSendsInsertsEditsAndDeletes) {
  SClientDataSet* ds = Pelmo();
  ASSERT_EQ(ds->RecordCount(), 2);
  ds->Append();
  ds->FieldByName("COD_EMPR")->SetAsInteger(1);
  ds->FieldByName("RMT_DIST")->SetAsInteger(3);
  ds->FieldByName("FEC_HIST")->SetAsDateTime(EncodeDate(2024, 6, 30));
  ds->FieldByName("POR_DIST")->SetAsFloat(25);
  ds->Post();
  ASSERT_TRUE(ds->Locate("RMT_DIST", 1));
  ds->Edit();
  ds->FieldByName("POR_DIST")->SetAsFloat(59.5);
  ds->Post();
  ASSERT_TRUE(ds->Locate("RMT_DIST", 2));
  ds->Delete();
  // One insert, one edit and one delete, each kept as a separate change until they are applied.
  EXPECT_EQ(ds->ChangeCount(), 3);
  EXPECT_EQ(StoredPorDist(1, 3), -1);  // nothing sent before ApplyUpdates

  // The argument is the number of errors tolerated and the result the number met, so 0 means that
  // the three changes went in.
  EXPECT_EQ(ds->ApplyUpdates(0), 0);
  EXPECT_EQ(ds->ChangeCount(), 0);
  EXPECT_DOUBLE_EQ(StoredPorDist(1, 3), 25);
  EXPECT_DOUBLE_EQ(StoredPorDist(1, 1), 59.5);
  EXPECT_EQ(StoredPorDist(1, 2), -1);
}

TEST_F(ClientTest, RefusedChangeStaysInTheLogWithTheUsersValues) {
  SClientDataSet* ds = Pelmo();
  // Another user changes the row behind this client's back.
  Db.OpenRaw()->Execute("UPDATE NM_PELMO SET POR_DIST = 10 WHERE COD_EMPR = 1 AND RMT_DIST = 1");
  ASSERT_TRUE(ds->Locate("RMT_DIST", 1));
  ds->Edit();
  ds->FieldByName("POR_DIST")->SetAsFloat(70);
  ds->Post();
  // The row was read with 60 and now holds 10, so the edit is refused. Without apply on post this
  // is reported as a count, not as an exception.
  EXPECT_EQ(ds->ApplyUpdates(0), 1);
  EXPECT_FALSE(ds->LastUpdateError().empty());
  ASSERT_EQ(ds->ChangeCount(), 1);
  EXPECT_EQ(ds->ChangeLog()[0].Error, ds->LastUpdateError());
  EXPECT_DOUBLE_EQ(ds->FieldByName("POR_DIST")->AsFloat(), 70);  // the user's value stays
  EXPECT_DOUBLE_EQ(StoredPorDist(1, 1), 10);                      // the other user's too

  ds->CancelUpdates();
  EXPECT_EQ(ds->ChangeCount(), 0);
  // Back to the 60 read at the open, not the stored 10: cancelling undoes local changes and reads
  // nothing from the server.
  EXPECT_DOUBLE_EQ(ds->FieldByName("POR_DIST")->AsFloat(), 60);
}

TEST_F(ClientTest, ApplyOnPostRefusalKeepsTheRecordBeingEdited) {
  SClientDataSet* ds = Pelmo();
  // From here on Post itself sends the change, so a refusal is thrown by Post instead of being
  // counted by ApplyUpdates.
  ds->SetApplyOnPost(true);
  ds->Append();
  ds->FieldByName("COD_EMPR")->SetAsInteger(1);
  ds->FieldByName("RMT_DIST")->SetAsInteger(1);  // the key of a stored row
  ds->FieldByName("FEC_HIST")->SetAsDateTime(FixtureHist1());
  ds->FieldByName("POR_DIST")->SetAsFloat(33);
  EXPECT_THROW(ds->Post(), EDatabaseError);
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  EXPECT_DOUBLE_EQ(ds->FieldByName("POR_DIST")->AsFloat(), 33);
  // The refused record stays in the insert being typed and not in the log, so it cannot be sent a
  // second time from there.
  EXPECT_EQ(ds->ChangeCount(), 0);

  // Corrected and posted again, it reaches the server at once.
  ds->FieldByName("RMT_DIST")->SetAsInteger(9);
  // Only the key was corrected; the 33 typed before the refusal is still in the record and is what
  // gets stored.
  ds->Post();
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  EXPECT_DOUBLE_EQ(StoredPorDist(1, 9), 33);
  EXPECT_EQ(ds->ChangeCount(), 0);
}

// The server's refusals reach the clerk naming the fields by their labels, without tables.
TEST_F(ClientTest, RefusalsNameTheFieldsInWords) {
  SClientDataSet* ds = Pelmo();
  ds->SetApplyOnPost(true);
  ds->FieldByName("COD_EMPR")->SetDisplayLabel("Codigo Empresa");
  ds->FieldByName("RMT_DIST")->SetDisplayLabel("Consecutivo");
  ds->FieldByName("FEC_HIST")->SetDisplayLabel("Fecha Historico");
  // Fecha tells whether the date is filled in. Row 50 is new but lacks the date, so a required
  // value is missing; row 1 with the fixture's date repeats a stored key.
  struct Case {
    int Rmt;
    bool Fecha;
    const char* Message;
  };
  const Case cases[] = {
      {50, false, "Falta el valor obligatorio del campo Fecha Historico"},
      {1, true, "Ya existe un registro con la misma llave (Codigo Empresa, Consecutivo, Fecha Historico)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    ds->Append();
    ds->FieldByName("COD_EMPR")->SetAsInteger(1);
    ds->FieldByName("RMT_DIST")->SetAsInteger(c.Rmt);
    if (c.Fecha) ds->FieldByName("FEC_HIST")->SetAsDateTime(FixtureHist1());
    try {
      ds->Post();
      ADD_FAILURE() << "posted";
    } catch (const EDatabaseError& e) {
      // The whole text is compared, so a table name or a raw column name added to the message
      // would fail the test.
      EXPECT_EQ(e.Message(), c.Message);
    }
    // The refused post leaves the dataset in insert; the record is dropped so that the next Append
    // starts from a clean state.
    ds->Cancel();
  }
}

TEST_F(ClientTest, LateBoundCallChangesByReferenceArguments) {
  // An array with a single element: one comma text that holds four quoted names, not four
  // elements.
  Variant keys = VarArrayOf({"\"VBiEmple\",\"VNmContr\",\"VGnTerce\",\"VNmNccon\""});
  Variant tipo = std::string(kFixtureUserType);
  Variant usua = std::string(kFixtureUser);
  Variant reply;
  // The arguments passed by reference can be changed by the server, and the empty reply comes back
  // filled. The user, password, company and user type travel as one text, with no space between
  // the company and the type.
  Conn->CallMethod("BuscarPathProgramaArreglo",
                   {TDispArg::ByRef(keys),
                    TDispArg::ByVal(std::string(kFixtureUser) + " " + kFixturePassword + " 1" + kFixtureUserType),
                    TDispArg::ByRef(tipo), TDispArg::ByRef(usua), TDispArg::ByRef(reply)});
  ASSERT_TRUE(reply.IsArray());
  TStringList paths;
  paths.SetCommaText(reply[0].AsString());
  ASSERT_EQ(paths.Count(), 4);
  // The answer holds one path for each name asked, in the same order, so position 1 belongs to
  // "VNmContr".
  EXPECT_EQ(paths[1], kFixtureContractsPath);
  EXPECT_THROW(Conn->CallMethod("NoExiste", {}), Exception);
}

TEST_F(ClientTest, WrongLoginRefusesTheConnection) {
  // Replaces the good login from SetUp while the connection has not yet been made, so the open
  // below is the first to use it.
  Conn->SetLogin(Db.Login(kFixtureUser, "otra"));
  auto* ds = Dataset("DtsPNmNccon", {"SELECT 1 AS X"});
  EXPECT_THROW(ds->Open(), EDatabaseError);
  EXPECT_FALSE(Conn->Connected());
}

}  // namespace
