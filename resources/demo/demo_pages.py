"""The demo replies' page writer, shared by the make_*.py scripts: where a reply and a picture go,
the reply envelope, and the paging by startid. Each script keeps only its own records."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
LOGIC = os.path.join(HERE, "replies", "photos", "LOGIC")
PICTURES = os.path.join(HERE, "pictures")


def write(path, reply, indent=1):
    """The reply of the script photos/LOGIC/<path> (with its @variant), as the demo server reads
    it; indent=None writes it on one line."""
    full = os.path.join(LOGIC, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        json.dump(reply, f, ensure_ascii=False, indent=indent, separators=None if indent else (",", ":"))
        f.write("\n")


def write_picture(pid, data, ext="png"):
    os.makedirs(PICTURES, exist_ok=True)
    with open(os.path.join(PICTURES, "%s.%s" % (pid, ext)), "wb") as f:
        f.write(data)


def envelope(data, **extra):
    """A list reply: status 0, no description, the rows, then any fields of the script's own."""
    return {"status": 0, "desc": "", "data": data, **extra}


def chained_pages(replies, name_of, next_start, start="-1"):
    """Each reply under the name that asks for it: the first under name_of(start), each later one
    under name_of(next_start(the reply before))."""
    for reply in replies:
        write(name_of(start), reply)
        start = next_start(reply)
