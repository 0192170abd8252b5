#include "platform/host.h"
#include "text/words.h"
  #  include "form/view.h"
