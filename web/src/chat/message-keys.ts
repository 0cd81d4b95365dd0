// React keys for a list of entries. Entry ids come partly from the service, which does not promise
// they are unique (and large ids lose digits on their way into the page), so a repeated id gets a
// number: two entries never share a key, and each keeps its key while the list grows at its end.
export function entryKeys(entries: readonly { id: string }[]): string[] {
  const used = new Set<string>();
  return entries.map(({ id }) => {
    let key = id;
    for (let repeat = 1; used.has(key); repeat += 1) {
      key = `${id}#${repeat}`;
    }
    used.add(key);
    return key;
  });
}
