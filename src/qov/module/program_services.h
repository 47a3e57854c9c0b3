#pragma once
// What the module takes from the program that loads it. The module is linked with these left
// undefined and gets the program's own copies when it is loaded (the program exports its
// symbols), so that messages, the run status, files and the archive handling exist once. These
// headers are the whole of that interface: the module includes nothing else of the program's,
// and a function added to them is used by the module only once qov itself links it in.

#include "host/files.h"
#include "host/process.h"
#include "services/escape.h"
#include "services/host_services.h"
#include "services/i18n.h"
#include "services/member_paths.h"
#include "services/member_stream.h"
#include "services/messages.h"
#include "services/new_files.h"
#include "services/open_archive.h"
#include "services/operand_match.h"
#include "services/output_file.h"
#include "services/problem_wording.h"
