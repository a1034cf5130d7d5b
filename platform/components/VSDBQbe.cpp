/*
 * Lets the user filter a client dataset by example values and runs its query again with them as
 * bound parameters. Click posts a pending edit, shows a TFrmQbe and, once accepted, takes the
 * condition the dialog built through TVSDBQbe::Condicion. Consultar closes the dataset, Abrir sets
 * the extended text, binds the values and opens it, and a failure brings the earlier state back.
 * The helpers at the top find the main query's keywords and select columns without a full parser.
 * FOriginal is the text to extend and FApplied the last text known; comparing FApplied with
 * CommandText reveals outside changes.
 */
#include "components/VSDBQbe.h"

#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "components/SClientDataSet.h"
#include "rtl/SysUtils.h"
#include "vcl/StdCtrls.h"

namespace {

// ---- reading the query text -------------------------------------------------------------

bool IsIdStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Calls fn(pos, depth) for every character of the text that stands outside literals, quoted
// names and comments; depth counts the open parentheses.
template <class Fn>
void ScanSql(std::string_view sql, Fn fn) {
  int depth = 0;
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t j = i + 1;
      while (j < n) {
        if (sql[j] == close) {
          // A doubled quote is an escaped one and stays inside the literal: 'O''BRIEN' is skipped
          // whole. Brackets have no such escape here and end at the first ].
          if (close != ']' && j + 1 < n && sql[j + 1] == close) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // An unterminated literal leaves j at n, so the loop ends and nothing after the open quote
      // is reported.
      i = j + 1;
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
      continue;
    }
    // Depth drops before the call for ')' and rises after it for '(', so both parentheses are
    // reported at the outer depth. In COUNT(X), COUNT and the parentheses have depth 0 and X has
    // depth 1.
    if (c == ')') --depth;
    fn(i, depth);
    if (c == '(') ++depth;
    ++i;
  }
}

struct TWord {
  size_t Pos;
  size_t Len;
  std::string Upper;
};

// The words of the main query (outside parentheses, literals and comments), with commas
// kept as words of their own so select lists can be split.
std::vector<TWord> TopWords(std::string_view sql) {
  std::vector<TWord> out;
  size_t skipUntil = 0;
  ScanSql(sql, [&](size_t i, int depth) {
    if (i < skipUntil || depth != 0) return;
    const char c = sql[i];
    if (c == ',') {
      out.push_back({i, 1, ","});
      return;
    }
    const bool startsWord = IsIdStart(c) && (i == 0 || !IsIdChar(sql[i - 1]));
    // A name after ':' is a parameter and one after '.' a column of some alias, so :ORDER or
    // A.GROUP is not taken for a keyword. A.COD_EMPL gives just the word A.
    if (!startsWord || (i > 0 && (sql[i - 1] == ':' || sql[i - 1] == '.'))) return;
    size_t j = i;
    while (j < sql.size() && IsIdChar(sql[j])) ++j;
    out.push_back({i, j - i, UpperCase(sql.substr(i, j - i))});
    skipUntil = j;
  });
  return out;
}

bool IsPlainName(std::string_view s) {
  if (s.empty() || !IsIdStart(s[0])) return false;
  for (char c : s)
    if (!IsIdChar(c)) return false;
  return true;
}

// name or alias.name
bool IsColumnRef(std::string_view s) {
  const size_t dot = s.find('.');
  if (dot == std::string_view::npos) return IsPlainName(s);
  return IsPlainName(s.substr(0, dot)) && IsPlainName(s.substr(dot + 1));
}

std::string QuoteName(std::string_view name) {
  if (IsPlainName(name)) return std::string(name);
  std::string quoted(1, '"');
  quoted += StringReplaceAll(name, "\"", "\"\"");
  quoted += '"';
  return quoted;
}

// Result column name -> the column it reads, for the select list items that are plain
// columns ("A.COD_EMPL", "COD_EMPL", "A.COD_EMPL AS CODIGO").
std::map<std::string, std::string> SelectColumns(std::string_view sql) {
  std::map<std::string, std::string> map;
  const std::vector<TWord> words = TopWords(sql);
  // A SELECT inside the parentheses of a WITH clause is not a top word, so the search reaches the
  // main one.
  size_t w = 0;
  while (w < words.size() && words[w].Upper != "SELECT") ++w;
  if (w == words.size()) return map;
  size_t start = words[w].Pos + words[w].Len;
  ++w;
  // These words belong to the list as a whole. Left in, DISTINCT X would read as a column DISTINCT
  // with the alias X.
  if (w < words.size() && (words[w].Upper == "DISTINCT" || words[w].Upper == "ALL")) start = words[w].Pos + words[w].Len;
  size_t end = sql.size();
  std::vector<size_t> commas;
  for (size_t k = w; k < words.size(); ++k) {
    if (words[k].Upper == "FROM") {
      end = words[k].Pos;
      break;
    }
    if (words[k].Upper == ",") commas.push_back(words[k].Pos);
  }
  // The end of the list acts as a last comma, so the final item goes through the same loop.
  commas.push_back(end);
  size_t from = start;
  for (size_t cut : commas) {
    std::string item = Trim(sql.substr(from, cut - from));
    from = cut + 1;
    if (IsColumnRef(item)) {
      const size_t dot = item.find('.');
      // emplace keeps the first entry when two items give the same result name, as in A.COD,
      // B.COD.
      map.emplace(UpperCase(dot == std::string::npos ? item : item.substr(dot + 1)), item);
      continue;
    }
    // An alias: the last word, after an optional AS.
    size_t k = item.size();
    while (k > 0 && IsIdChar(item[k - 1])) --k;
    // For A.COD_EMPL AS CODIGO the last word is CODIGO and head is A.COD_EMPL AS, which loses its
    // AS below; CODIGO then maps to A.COD_EMPL. SUM(X) ends in ')' and leaves alias empty, so it
    // is skipped.
    const std::string alias = item.substr(k);
    std::string head = TrimRight(std::string_view(item).substr(0, k));
    if (alias.empty() || head.empty() || !IsPlainName(alias)) continue;
    if (head.size() > 3 && SameText(head.substr(head.size() - 2), "AS") && std::isspace(static_cast<unsigned char>(head[head.size() - 3])))
      head = TrimRight(std::string_view(head).substr(0, head.size() - 2));
    if (IsColumnRef(head)) map.emplace(UpperCase(alias), head);
  }
  return map;
}

// The text with the condition added to the main query: before a final GROUP BY, ORDER BY,
// HAVING, WINDOW or LIMIT, else at the end.
std::string Extend(std::string_view sql, std::string_view condition) {
  if (condition.empty()) return std::string(sql);
  // A column called LIMIT or ORDER in the select list stands before FROM, so words are ignored
  // until FROM is seen.
  bool seenFrom = false;
  for (const TWord& w : TopWords(sql)) {
    if (w.Upper == "FROM") seenFrom = true;
    if (!seenFrom) continue;
    // SELECT N FROM T ORDER BY N with the condition " WHERE (N = :QBE1)" becomes SELECT N FROM T
    // WHERE (N = :QBE1) ORDER BY N. The condition brings its own leading space.
    if (w.Upper == "GROUP" || w.Upper == "ORDER" || w.Upper == "HAVING" || w.Upper == "WINDOW" || w.Upper == "LIMIT")
      return TrimRight(sql.substr(0, w.Pos)) + std::string(condition) + " " + std::string(sql.substr(w.Pos));
  }
  return TrimRight(sql) + std::string(condition);
}

bool HasWhere(std::string_view sql) {
  for (const TWord& w : TopWords(sql))
    if (w.Upper == "WHERE") return true;
  return false;
}

// ---- values ------------------------------------------------------------------------------

bool IsIntegerType(TFieldType t) {
  return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftLargeint;
}

bool ParseDate(std::string_view text, const std::string& format, TDateTime& out) {
  if (Trim(format).empty()) return TryStrToDate(text, out);
  // TryStrToDate reads the global FormatSettings, so the format is swapped in for one call and put
  // back on the normal and the exception path; otherwise later date conversions in the program
  // would use it too.
  const std::string saved = FormatSettings.ShortDateFormat;
  FormatSettings.ShortDateFormat = format;
  bool ok = false;
  try {
    ok = TryStrToDate(text, out);
  } catch (...) {
    FormatSettings.ShortDateFormat = saved;
    throw;
  }
  FormatSettings.ShortDateFormat = saved;
  return ok;
}

// Being noreturn, it ends the branch of Condicion that calls it, which is why b there needs no
// value on the refused path.
[[noreturn]] void BadValue(const TField* f, const std::string& value, const std::string& what) {
  throw EConvertError("El valor '" + value + "' del campo " + f->DisplayLabel() + " no es " + what);
}

// A LIKE pattern with '\' as escape: * and % match any run, a literal _ or \ is escaped.
std::string LikePattern(const std::string& value, bool& wildcard) {
  std::string p;
  wildcard = false;
  for (char c : value) {
    if (c == '*' || c == '%') {
      p += '%';
      wildcard = true;
    } else if (c == '_' || c == '\\') {
      p += '\\';
      p += c;
    } else {
      p += c;
    }
  }
  return p;
}

bool IsComparison(const std::string& op) {
  return op == "=" || op == "<>" || op == ">" || op == ">=" || op == "<" || op == "<=";
}

}  // namespace

// ---- the criteria dialog ----------------------------------------------------------------

const std::vector<std::string>& TFrmQbe::Operadores() {
  // The empty entry lets the user pick the default operator again. A new operator must also go
  // into IsComparison and into the date branches of Condicion, where the final else stands for <=.
  static const std::vector<std::string> ops{"", "=", "<>", ">", ">=", "<", "<="};
  return ops;
}

TFrmQbe::TFrmQbe(TComponent* AOwner, TVSDBQbe* qbe) : TForm(AOwner), FQbe(qbe) {
  SetName("FrmQbe");
  SetCaption("Consulta por ejemplo");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  constexpr int kRow = 26;
  // The button must already have a dataset with its fields present; Click sees to both before
  // creating the dialog.
  TDataSet* ds = qbe->Dataset();
  std::vector<TField*> fields;
  std::set<std::string> names;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField* f = ds->Fields(i);
    // The insertion into names comes last, so a hidden or blob field does not use up a name. A
    // repeated name is left out, as the control names built from it would clash.
    if (f->Visible() && f->FieldKind() == TFieldKind::fkData && f->DataType() != TFieldType::ftBlob &&
        names.insert(UpperCase(f->FieldName())).second)
      fields.push_back(f);
  }
  // Five fields give 5 * 26 + 8 = 138; from 16 fields (424) the height stays at 400 and the rows
  // scroll.
  const int listHeight = std::min(400, static_cast<int>(fields.size()) * kRow + 8);
  SetClientWidth(460);
  SetClientHeight(listHeight + 56);
  ScbCampos = new TScrollBox(this);
  ScbCampos->SetName("ScbCampos");
  ScbCampos->SetParent(this);
  ScbCampos->SetBounds(8, 8, 444, listHeight);

  auto previous = [&](const std::string& name) -> const TQbeCriterio* {
    for (const TQbeCriterio& c : qbe->UltimosCriterios())
      if (SameText(c.Campo, name)) return &c;
    return nullptr;
  };
  int top = 4;
  for (TField* f : fields) {
    const std::string& name = f->FieldName();
    auto* lbl = new TLabel(this);
    lbl->SetName("Lbl" + name);
    lbl->SetParent(ScbCampos);
    lbl->SetAutoSize(false);
    lbl->SetBounds(4, top + 4, 150, 16);
    lbl->SetCaption(f->DisplayLabel());
    auto* op = new TComboBox(this);
    op->SetName("Op" + name);
    op->SetParent(ScbCampos);
    op->SetStyle(csDropDownList);
    for (const std::string& o : Operadores()) op->Items().Add(o);
    op->SetBounds(158, top, 60, 22);
    op->SetTabStop(true);
    auto* edt = new TEdit(this);
    edt->SetName("Edt" + name);
    edt->SetParent(ScbCampos);
    edt->SetBounds(222, top, 200, 22);
    edt->SetTabStop(true);
    lbl->SetFocusControl(edt);
    if (const TQbeCriterio* c = previous(name)) {
      edt->SetText(c->Valor);
      for (int k = 0; k < op->Items().Count(); ++k)
        if (op->Items()[k] == c->Operador) op->SetItemIndex(k);
    }
    FFilas.push_back({name, op, edt});
    top += kRow;
  }

  const int y = listHeight + 20;
  BtnLimpiar = new TBitBtn(this);
  BtnLimpiar->SetName("BtnLimpiar");
  BtnLimpiar->SetParent(this);
  BtnLimpiar->SetCaption("Limpiar");
  BtnLimpiar->SetBounds(8, y, 90, 27);
  BtnLimpiar->OnClick = [this](TComponent*) {
    for (TFila& fila : FFilas) {
      fila.Edt->SetText("");
      // Index -1 selects nothing, which Criterios turns into the empty operator.
      fila.Op->SetItemIndex(-1);
    }
  };
  BtnAceptar = new TBitBtn(this);
  BtnAceptar->SetName("BtnAceptar");
  BtnAceptar->SetParent(this);
  BtnAceptar->SetKind(bkOK);
  BtnAceptar->SetCaption("Aceptar");
  BtnAceptar->SetBounds(264, y, 90, 27);
  BtnCancelar = new TBitBtn(this);
  BtnCancelar->SetName("BtnCancelar");
  BtnCancelar->SetParent(this);
  BtnCancelar->SetKind(bkCancel);
  BtnCancelar->SetCaption("Cancelar");
  BtnCancelar->SetBounds(362, y, 90, 27);

  // A value that does not convert keeps the dialog open, with the message, and runs nothing.
  OnCloseQuery = [this](TComponent*, bool& canClose) {
    if (ModalResult() != mrOk) return;
    try {
      // The condition is built while closing and kept in FCondicion, so Click does not convert the
      // values a second time.
      FCondicion = FQbe->Condicion(Criterios());
    } catch (const Exception& e) {
      Application->HandleException(e);
      canClose = false;
    }
  };
}

std::vector<TQbeCriterio> TFrmQbe::Criterios() const {
  std::vector<TQbeCriterio> out;
  for (const TFila& f : FFilas) {
    const int i = f.Op->ItemIndex();
    out.push_back({f.Campo, i >= 0 && i < f.Op->Items().Count() ? f.Op->Items()[i] : std::string(), f.Edt->Text()});
  }
  return out;
}

// ---- the button -------------------------------------------------------------------------

TVSDBQbe::TVSDBQbe(TComponent* AOwner) : TSpeedButton(AOwner) {
  SetShowHint(true);
  SetFlat(true);
}

void TVSDBQbe::SetDataset(SClientDataSet* ds) {
  if (FDataset && FDataset != ds) RemoveFreeNotification(FDataset);
  FDataset = ds;
  if (ds) FreeNotification(ds);
  TakeOriginal();
}

void TVSDBQbe::TakeOriginal() {
  FOriginal = FDataset ? FDataset->CommandText() : std::string();
  // With both equal to CommandText, SyncOriginal and TextoBase see no outside change until the
  // text is replaced again.
  FApplied = FOriginal;
}

// A text someone else gave the dataset becomes the new base.
void TVSDBQbe::SyncOriginal() {
  if (FDataset && FDataset->CommandText() != FApplied) TakeOriginal();
}

void TVSDBQbe::Inicializar(bool abrir) {
  TakeOriginal();
  if (abrir) Vquery("");
}

std::string TVSDBQbe::TextoBase() const {
  // Applies the rule of SyncOriginal without storing anything, so Condicion, which is const, works
  // on the same base Consultar will extend.
  return FDataset && FDataset->CommandText() != FApplied ? FDataset->CommandText() : FOriginal;
}

bool TVSDBQbe::TieneWhere() const { return HasWhere(TextoBase()); }

void TVSDBQbe::Vquery(std::string_view condicion) { Consultar({std::string(condicion), {}}); }

void TVSDBQbe::TomarTextoOriginal(std::string_view texto) {
  if (!FDataset) throw EDatabaseError("El botón de consulta " + Name() + " no tiene un conjunto de datos");
  // Someone else's text holds none of this button's criteria.
  std::vector<TQbeCriterio> criterios = FDataset->CommandText() == FApplied ? FAplicados : std::vector<TQbeCriterio>();
  TStringList lineas;
  lineas.SetText(texto);
  FOriginal = lineas.TextWith("\r\n");  // as the dataset gives its text back
  // Marks the present text as known; otherwise TextoBase and Consultar's SyncOriginal would take
  // it for an outside change and use it in place of the new base.
  FApplied = FDataset->CommandText();
  // Worked out before the dataset closes, while its fields are there.
  const TQbeCondicion condicion = Condicion(criterios);
  Consultar(condicion);
  // Consultar empties FAplicados, so the criteria are kept in a local and put back once it has
  // succeeded.
  FAplicados = std::move(criterios);
}

void TVSDBQbe::Consultar(const TQbeCondicion& condicion) {
  if (!FDataset) throw EDatabaseError("El botón de consulta " + Name() + " no tiene un conjunto de datos");
  // Closing would drop a record being typed: it is posted first, and a refusal stops here.
  const bool activo = FDataset->Active();
  if (activo) FDataset->CheckBrowseMode();
  const std::vector<TQbeCriterio> aplicadosAntes = FAplicados;
  // A condition does not tell which criteria it came from, so the list is emptied here; Click and
  // TomarTextoOriginal fill it after success.
  FAplicados.clear();
  SyncOriginal();
  const std::string textoAntes = FDataset->CommandText();
  // Saved after SyncOriginal, so this equals textoAntes and a restored dataset is not later
  // mistaken for one changed from outside.
  const std::string aplicadoAntes = FApplied;
  const TParams valoresAntes = FDataset->Params();
  const int registroAntes = activo ? FDataset->RecNo() : 0;
  FDataset->Close();
  try {
    Abrir(condicion);
  } catch (...) {
    // A filter the server refuses leaves the records as they were.
    FDataset->Close();
    // The text goes back before the values, as the parameters they are assigned to belong to it.
    FDataset->SetCommandText(textoAntes);
    FDataset->Params().AssignValues(valoresAntes);
    FApplied = aplicadoAntes;
    FAplicados = aplicadosAntes;
    if (activo) {
      FDataset->Open();
      // The reopened query may return fewer rows, so the old position is used only if it still
      // exists: with 8 rows, position 10 is dropped.
      if (registroAntes > 0 && registroAntes <= FDataset->RecordCount()) FDataset->SetRecNo(registroAntes);
    }
    // The caller still gets the error, which keeps Click and TomarTextoOriginal from recording
    // criteria that are not in force.
    throw;
  }
}

void TVSDBQbe::Abrir(const TQbeCondicion& condicion) {
  FDataset->SetCommandText(Extend(FOriginal, condicion.Texto));
  // Read back from the dataset and not kept from the built string, since later comparisons are
  // made with CommandText and its line breaks may differ.
  FApplied = FDataset->CommandText();
  for (const TQbeParametro& p : condicion.Parametros) {
    // The lookup has to follow SetCommandText, because the QBE names come in with the condition.
    TParam* param = FDataset->ParamByName(p.Nombre);
    switch (p.Valor.VarType()) {
      case TVarType::varInteger:
        param->SetDataType(TFieldType::ftLargeint);
        param->SetValue(p.Valor);
        break;
      case TVarType::varDouble: param->SetAsFloat(p.Valor.AsFloat()); break;
      case TVarType::varDate: param->SetAsDateTime(p.Valor.AsDateTime()); break;
      case TVarType::varBoolean: param->SetAsBoolean(p.Valor.AsBoolean()); break;
      default: param->SetAsString(p.Valor.AsString()); break;
    }
  }
  FDataset->Open();
}

TQbeCondicion TVSDBQbe::Condicion(const std::vector<TQbeCriterio>& criterios) const {
  if (!FDataset) throw EDatabaseError("El botón de consulta " + Name() + " no tiene un conjunto de datos");
  const std::string base = TextoBase();
  // Standard SQL does not let a WHERE refer to a select alias, so for A.COD_EMPL AS CODIGO the
  // field CODIGO is compared as A.COD_EMPL.
  const std::map<std::string, std::string> columns = SelectColumns(base);
  // Markers of our own that the query's own parameters do not use.
  TParams own;
  own.ParseSQL(base, true);
  // If the base already has :QBE1, the first name given is QBE2. Numbering can restart at each
  // call because a condition extends the base, not an earlier condition.
  int next = 1;
  auto newParam = [&]() {
    std::string name;
    do name = "QBE" + IntToStr(next++);
    while (own.FindParam(name));
    return name;
  };

  TQbeCondicion out;
  std::string joined;
  for (const TQbeCriterio& c : criterios) {
    const std::string value = Trim(c.Valor);
    // Blank values are passed over before the field is looked up, so an empty criterion for an
    // unknown field raises nothing.
    if (value.empty()) continue;
    TField* f = FDataset->FieldByName(Trim(c.Campo));
    if (f->FieldKind() != TFieldKind::fkData || f->DataType() == TFieldType::ftBlob)
      throw EDatabaseError("El campo " + f->DisplayLabel() + " no admite criterios de consulta");
    const std::string op = Trim(c.Operador);
    if (!op.empty() && !IsComparison(op)) throw EConvertError("Operador de consulta no válido: '" + op + "'");
    auto it = columns.find(UpperCase(f->FieldName()));
    const std::string col = it != columns.end() ? it->second : QuoteName(f->FieldName());
    const TFieldType type = f->DataType();
    std::string term;

    if (type == TFieldType::ftDateTime) {
      TDateTime day;
      const std::string fmt = FUsarFormatoFecha ? FFormatoFecha : std::string();
      if (!ParseDate(value, fmt, day))
        BadValue(f, value, "una fecha válida (" + (Trim(fmt).empty() ? FormatSettings.ShortDateFormat : fmt) + ")");
      // The day is [a, b): its start and the start of the next day.
      auto bound = [&](double days) {
        // Each call adds one parameter, which keeps markers and values paired. For a date whose
        // value is 45000, bound(0) gives 45000 and bound(1) gives 45001, the next midnight.
        const std::string name = newParam();
        out.Parametros.push_back({name, Variant(TDateTime(day.Val + days))});
        return ":" + name;
      };
      if (op.empty() || op == "=") {
        const std::string a = bound(0), b = bound(1);
        term = col + " >= " + a + " AND " + col + " < " + b;
      } else if (op == "<>") {
        const std::string a = bound(0), b = bound(1);
        // This OR relies on the parentheses put around each term further down; without them a
        // following AND would bind to its second half.
        term = col + " < " + a + " OR " + col + " >= " + b;
      } else if (op == ">") {
        // Later than a day means from the next midnight on: > 45000 becomes >= 45001, so 45000.75
        // (18:00 that day) is left out.
        term = col + " >= " + bound(1);
      } else if (op == ">=") {
        term = col + " >= " + bound(0);
      } else if (op == "<") {
        term = col + " < " + bound(0);
      } else {
        term = col + " < " + bound(1);
      }
    } else {
      const std::string name = newParam();
      const std::string marker = ":" + name;
      if (IsIntegerType(type)) {
        int64_t n = 0;
        if (!TryStrToInt64(value, n)) BadValue(f, value, "un número entero válido");
        out.Parametros.push_back({name, Variant(static_cast<long long>(n))});
        term = col + " " + (op.empty() ? "=" : op) + " " + marker;
      } else if (type == TFieldType::ftFloat) {
        double d = 0;
        if (!TryStrToFloat(value, d)) BadValue(f, value, "un número válido");
        out.Parametros.push_back({name, Variant(d)});
        term = col + " " + (op.empty() ? "=" : op) + " " + marker;
      } else if (type == TFieldType::ftBoolean) {
        const std::string u = UpperCase(value);
        bool b;
        if (u == "S" || u == "SI" || u == "1" || u == "TRUE" || u == "VERDADERO") b = true;
        else if (u == "N" || u == "NO" || u == "0" || u == "FALSE" || u == "FALSO") b = false;
        else BadValue(f, value, "un valor lógico válido (S o N)");
        out.Parametros.push_back({name, Variant(b)});
        term = col + " " + (op.empty() ? "=" : op) + " " + marker;
      } else {
        // The server upper-cases the parameter as well as the column, so both sides follow the
        // same rules for accented letters.
        const std::string lhs = FSQLUpperCase ? "UPPER(" + col + ")" : col;
        const std::string rhs = FSQLUpperCase ? "UPPER(" + marker + ")" : marker;
        if (op.empty()) {
          bool wildcard = false;
          std::string pattern = LikePattern(value, wildcard);
          // MAR becomes MAR% and finds MARTA; *MAR has its own wildcard and stays %MAR, which
          // finds texts ending in MAR.
          if (!wildcard) pattern += '%';
          out.Parametros.push_back({name, Variant(pattern)});
          term = lhs + " LIKE " + rhs + " ESCAPE '\\'";
        } else {
          out.Parametros.push_back({name, Variant(value)});
          term = lhs + " " + op + " " + rhs;
        }
      }
    }
    joined += (joined.empty() ? "" : " AND ") + ("(" + term + ")");
  }
  // The base decides just the first connector. COD = 7 and ALTA = S on a base without WHERE give "
  // WHERE (COD = :QBE1) AND (ALTA = :QBE2)"; with no terms Texto stays empty.
  if (!joined.empty()) out.Texto = (HasWhere(base) ? " AND " : " WHERE ") + joined;
  return out;
}

void TVSDBQbe::Click() {
  if (!FDataset) throw EDatabaseError("El botón de consulta " + Name() + " no tiene un conjunto de datos");
  // A record being typed is posted before anything is asked; a refusal keeps it as it is.
  if (FDataset->Active()) FDataset->CheckBrowseMode();
  // The dialog needs the columns: a closed dataset is opened on them alone.
  if (!FDataset->Active()) Vquery(TieneWhere() ? " AND 1=0" : " WHERE 1=0");
  // No owner is passed: the unique_ptr alone deletes the dialog, also when Consultar throws.
  auto dlg = std::make_unique<TFrmQbe>(nullptr, this);
  if (dlg->ShowModal() == mrOk) {
    // Stored before the query runs, so after a refusal the next dialog shows what was typed, while
    // FAplicados still tells what is in force.
    FUltimos = dlg->Criterios();
    Consultar(dlg->Condicion());
    FAplicados = FUltimos;
  }
  TSpeedButton::Click();
}

void TVSDBQbe::Notification(TComponent* AComponent, TOperation Operation) {
  TSpeedButton::Notification(AComponent, Operation);
  // The texts and applied criteria belong to the dataset and go with it. FUltimos stays, so a
  // later dataset with the same field names gets those values offered.
  if (Operation == TOperation::opRemove && AComponent == FDataset) {
    FDataset = nullptr;
    FOriginal.clear();
    FApplied.clear();
    FAplicados.clear();
  }
}
