// React keys for a list of entries. Entry ids come partly from the service, which does not promise
// they are unique (and large ids lose digits on their way into the page), so a repeated id gets its
// occurrence number: two entries never share a key, and each keeps its key while the list grows.
export function entryKeys(entries: readonly { id: string }[]): string[] {
  const seen = new Map<string, number>();
  return entries.map(({ id }) => {
    const count = seen.get(id) ?? 0;
    seen.set(id, count + 1);
    return count === 0 ? id : `${id}#${count}`;
  });
}
