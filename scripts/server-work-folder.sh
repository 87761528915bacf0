#!/usr/bin/env bash
# Makes DATA_HOME and the program's working folder in it, DATA_HOME/NAME,
# closed to every account but this user's and the database server's
# ("firebird"), which writes and reads the working file there:
#
#     scripts/server-work-folder.sh DATA_HOME [NAME]
#
# NAME is the program's file name, saverestore unless given.
# DATA_HOME gets 0700 and an ACL entry that lets the server through, the
# working folder 0700 and ACL entries that let the server in, so that what
# either of them makes there the other may use (the README's recipe). A folder
# already there that is a link, or another user's, is refused: whoever made
# it could change what the program finds there.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
  echo "usage: $0 DATA_HOME [NAME]" >&2
  exit 2
fi
data_home=$1
work=$data_home/${2:-saverestore}
me=$(id -un)
for folder in "$data_home" "$work"; do
  if [ -L "$folder" ] || { [ -e "$folder" ] && [ "$(stat -c %u "$folder")" != "$(id -u)" ]; }; then
    echo "$folder existe déjà et n'est pas un dossier de $me : supprimez-le, ou choisissez un autre dossier avec XDG_DATA_HOME" >&2
    exit 1
  fi
done
mkdir -p "$work"
chmod 0700 "$data_home" "$work"
setfacl -m u:firebird:x "$data_home"
setfacl -m u:firebird:rwx -m d:u:firebird:rwx -m "d:u:$me:rwx" "$work"
