#pragma once
// Change logs as a client sends them to the resolver, made from rows a provider returned.
#include <gtest/gtest.h>

#include <string>

#include "appserver/AppServer.h"

// The record of NM_PELMO as a client sends it back: key fields in-key, others default.
inline TDeltaRecord RecordOf(const TDataPacket& p, size_t row, TUpdateKind kind) {
  TDeltaRecord rec;
  rec.Kind = kind;
  for (size_t c = 0; c < p.Columns.size(); ++c) {
    TDeltaField f;
    f.Name = p.Columns[c].Name;
    f.DataType = p.Columns[c].DataType;
    const bool key = f.Name == "COD_EMPR" || f.Name == "RMT_DIST" || f.Name == "FEC_HIST";
    f.Flags = key ? (pfInUpdate | pfInWhere | pfInKey) : DefaultProviderFlags;
    f.OldValue = p.Rows.at(row).at(c);
    f.NewValue = kind == TUpdateKind::ukInsert ? f.OldValue : Variant();
    rec.Fields.push_back(f);
  }
  return rec;
}

// A field changed by the client.
inline void Set(TDeltaRecord& rec, const std::string& name, Variant v) {
  for (TDeltaField& f : rec.Fields)
    if (f.Name == name) {
      f.NewValue = std::move(v);
      f.Changed = true;
      return;
    }
  FAIL() << "no field " << name;
}
