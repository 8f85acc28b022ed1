#pragma once
// Every term class.
#include "OrvaneClient/Net/ErlArray.h"
#include "OrvaneClient/Net/ErlAtom.h"
#include "OrvaneClient/Net/ErlByteArray.h"
#include "OrvaneClient/Net/ErlDouble.h"
#include "OrvaneClient/Net/ErlInt.h"
#include "OrvaneClient/Net/ErlList.h"
#include "OrvaneClient/Net/ErlLong.h"
#include "OrvaneClient/Net/ErlNullList.h"
#include "OrvaneClient/Net/ErlString.h"
#include "OrvaneClient/Net/ErlType.h"
