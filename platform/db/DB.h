#pragma once
// The dataset engine: fields, parameters, datasets, data sources and data links.
#include "db/FieldTypes.h"
#include "db/Fields.h"
#include "db/Params.h"
#include "db/DataSet.h"
#include "db/DataSource.h"
#include "db/MemDataSet.h"
