#!/bin/sh
# The strip of make package: as Debian's packages are stripped, the .comment section
# (the compiler's name, from every object the link took in) goes too.
exec strip --remove-section=.comment "$@"
